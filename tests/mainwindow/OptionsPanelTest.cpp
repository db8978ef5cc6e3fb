#include "WindowWithRecorder.h"

#include <OptionsPanel.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using tessagrab::Variant;
using ::testing::ElementsAre;
using Window = tessagrab::testing::WindowWithRecorder<>;

namespace {

class OptionsPanelChanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w.window.LoadAndShow());
        w.component->clearLog();
    }
    std::vector<std::string> log() const { return w.component->logLines(); }

    Window w;
};

TEST_F(OptionsPanelChanges, TypingWritesEveryStepAndClearingWritesZero)
{
    w.window.Text1->clear();
    w.component->clearLog();
    w.window.Text1->setFocus();
    QTest::keyClicks(w.window.Text1, "250");
    EXPECT_THAT(log(), ElementsAre("write Delay Double 2", "write Delay Double 25", "write Delay Double 250"));

    w.component->clearLog();
    QTest::keyClick(w.window.Text1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.window.Text1, Qt::Key_Delete);
    EXPECT_THAT(log(), ElementsAre("write Delay Double 0"));
}

TEST_F(OptionsPanelChanges, EveryTextFromCodeIsWrittenAsADouble)
{
    for (const char* text : {"1.5", "1,5", "abc", "&H10", "1E3", "-100"})
        w.window.Text1->setText(QString::fromLatin1(text));
    EXPECT_THAT(log(), ElementsAre("write Delay Double 1.5", "write Delay Double 1", "write Delay Double 0",
                                   "write Delay Double 16", "write Delay Double 1000",
                                   "write Delay Double -100"));
    for (const auto& entry : w.component->log())
        EXPECT_EQ(entry.value.tag(), Variant::Tag::Double);
}

TEST_F(OptionsPanelChanges, ALongTextIsKeptWhole)
{
    const QString text = QStringLiteral("7") + QString(100000, u'0');
    w.window.Text1->setText(text);
    EXPECT_EQ(w.window.Text1->text().size(), text.size());
    // Beyond a double's range: the largest double.
    ASSERT_EQ(w.component->log().size(), 1u);
    EXPECT_EQ(w.component->log().front().value.tag(), Variant::Tag::Double);
    EXPECT_EQ(w.component->log().front().value, Variant::real(std::numeric_limits<double>::max()));
}

TEST_F(OptionsPanelChanges, EachBoxWritesItsOwnPropertyOnly)
{
    const std::vector<std::pair<QCheckBox*, std::string>> boxes{
        {w.window.Check1, "PlaySound"},
        {w.window.Check2, "ClientAreaOnly"},
        {w.window.Check3, "CaptureMousePointer"},
        {w.window.Check4, "CopyToClipboard"},
    };
    for (const auto& [box, property] : boxes) {
        w.component->clearLog();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 6));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        box->setChecked(true);
        box->setChecked(true); // no change, no write
        box->setChecked(false);
        EXPECT_THAT(log(), ElementsAre("write " + property + " Boolean True", "write " + property + " Boolean False",
                                       "write " + property + " Boolean True", "write " + property + " Boolean False"))
            << property;
    }
}

TEST_F(OptionsPanelChanges, AClickOnACaptionChangesNothing)
{
    for (QLabel* label : w.window.Label1)
        QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(w.window.Check1->isChecked());
}

TEST_F(OptionsPanelChanges, AFailingWriteReachesTheGuardOnce)
{
    w.component->failOn("PlaySound");
    w.window.Check1->setChecked(true);
    EXPECT_THAT(w.errors, ElementsAre("PlaySound: failure injected by the test"));
    // The program is ending: nothing more runs.
    w.window.Check2->setChecked(true);
    EXPECT_TRUE(log().empty());
}

TEST(CheckedValue, OnlyACheckedBoxIsTrue)
{
    QCheckBox box;
    box.setTristate(true);
    EXPECT_EQ(checkedValue(box).tag(), Variant::Tag::Boolean);
    EXPECT_FALSE(checkedValue(box).isTrue());
    box.setCheckState(Qt::Checked);
    EXPECT_TRUE(checkedValue(box).isTrue());
    box.setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(checkedValue(box).isTrue());
}

} // namespace
