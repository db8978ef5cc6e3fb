/*
 * Drives the options panel as a user or calling code would and compares the property writes that
 * reach a recording component with the exact lines expected, in order. The fixture loads and shows
 * the window, then empties the record, so a test sees the writes made after start-up. Typing,
 * clicking, focus and direct setters all end in the same log, which log() returns as text. The
 * last two tests need no fixture: one checks the names and captions of a window, the other the
 * conversion of a check box's state to a Boolean.
 */
#include "WindowWithRecorder.h"

#include <OptionsPanel.h>

#include <array>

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
        // A failed load ends the test here, because a fatal assertion in SetUp keeps the test body
        // from running.
        ASSERT_TRUE(w.window.LoadAndShow());
        w.component->clearLog();
    }
    std::vector<std::string> log() const { return w.component->logLines(); }

    Window w;
};

TEST_F(OptionsPanelChanges, TypingWritesEveryStepAndClearingWritesZero)
{
    // Emptying the box can itself cause a write, so the log is cleared after this and not before.
    w.window.Text1->clear();
    w.component->clearLog();
    w.window.Text1->setFocus();
    QTest::keyClicks(w.window.Text1, "250");
    EXPECT_THAT(log(), ElementsAre("write Delay Double 2", "write Delay Double 25", "write Delay Double 250"));

    w.component->clearLog();
    // Selecting the whole text first makes the deletion a single edit, hence one write of 0.
    // Deleting character by character would also write 25 and 2.
    QTest::keyClick(w.window.Text1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.window.Text1, Qt::Key_Delete);
    EXPECT_THAT(log(), ElementsAre("write Delay Double 0"));
}

TEST_F(OptionsPanelChanges, EveryTextFromCodeIsWrittenAsADouble)
{
    // Reading stops at the first character that does not fit a number: "1,5" gives 1 and "abc"
    // gives 0. "&H10" is read as hexadecimal, 16. Neighbouring texts differ, so each call is a
    // change and causes a write.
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
    // The text has 100001 characters, more than the 32767 a QLineEdit accepts by default, so the
    // size check fails if the panel leaves that limit in place.
    const QString text = QStringLiteral("7") + QString(100000, u'0');
    w.window.Text1->setText(text);
    EXPECT_EQ(w.window.Text1->text().size(), text.size());
    // A number past a double's range asks for no wait.
    EXPECT_THAT(log(), ElementsAre("write Delay Double 0"));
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
        // QTest would click the centre of the widget if no position were given; this point lies
        // near the top left corner instead.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 6));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        box->setChecked(true);
        box->setChecked(true); // no change, no write
        box->setChecked(false);
        // The box has to start unchecked: the click checks it, the space key unchecks it, and the
        // two effective setChecked calls repeat that pair. It ends unchecked.
        EXPECT_THAT(log(), ElementsAre("write " + property + " Boolean True", "write " + property + " Boolean False",
                                       "write " + property + " Boolean True", "write " + property + " Boolean False"))
            << property;
    }
}

// A click on a caption acts on its control as a click on the control would.
TEST_F(OptionsPanelChanges, AClickOnACaptionActsOnItsControl)
{
    const std::vector<std::pair<QCheckBox*, std::string>> boxes{
        {w.window.Check1, "PlaySound"},
        {w.window.Check2, "ClientAreaOnly"},
        {w.window.Check3, "CaptureMousePointer"},
        {w.window.Check4, "CopyToClipboard"},
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto& [box, property] = boxes[i];
        // Label1[0] belongs to the delay's text box, so the captions of the check boxes start at
        // index 1.
        QLabel* caption = w.window.Label1[i + 1];
        w.component->clearLog();
        QTest::mouseClick(caption, Qt::LeftButton);
        EXPECT_TRUE(box->isChecked()) << property;
        EXPECT_EQ(w.window.focusWidget(), box) << property;
        QTest::mouseClick(caption, Qt::LeftButton);
        // Another button, or a press that ends off the caption, is no click.
        QTest::mouseClick(caption, Qt::RightButton);
        QTest::mousePress(caption, Qt::LeftButton);
        // The position is relative to the caption, so negative coordinates lie outside it.
        QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(-5, -5));
        EXPECT_FALSE(box->isChecked()) << property;
        EXPECT_THAT(log(), ElementsAre("write " + property + " Boolean True", "write " + property + " Boolean False"));
    }

    // The delay's caption gives its text box the focus and changes nothing.
    w.component->clearLog();
    QTest::mouseClick(w.window.Label1[0], Qt::LeftButton);
    EXPECT_EQ(w.window.focusWidget(), w.window.Text1);
    EXPECT_TRUE(log().empty());
}

TEST_F(OptionsPanelChanges, AFailingWriteReachesTheGuardOnce)
{
    w.component->failOn("PlaySound");
    w.window.Check1->setChecked(true);
    EXPECT_THAT(w.errors, ElementsAre("PlaySound: failure injected by the test"));
    // The program is ending: nothing more runs.
    w.window.Check2->setChecked(true);
    // The failed write leaves no line in the log either, so an empty log covers both boxes.
    EXPECT_TRUE(log().empty());
}

// Tests and screen readers find each control by its name, and each caption
// names its control.
TEST(OptionsPanelNames, EachControlHasItsNameAndItsCaptionAsBuddyAndAccessibleName)
{
    // LoadAndShow is not called here, so names, buddies and accessible names must be in place
    // without it.
    Window w;
    const std::array<const char*, 5> names{"Text1", "Check1", "Check2", "Check3", "Check4"};
    const QList<QLabel*> captions = w.window.Frame1->findChildren<QLabel*>(QStringLiteral("Label1"));
    // The five captions share one object name, so they are told apart by position. This fatal
    // check guards the indexing below.
    ASSERT_EQ(captions.size(), 5);
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* control = w.window.Frame1->findChild<QWidget*>(QString::fromLatin1(names[i]));
        ASSERT_NE(control, nullptr) << names[i];
        EXPECT_EQ(captions[int(i)], w.window.Label1[i]);
        EXPECT_EQ(captions[int(i)]->buddy(), control) << names[i];
        EXPECT_EQ(control->accessibleName(), captions[int(i)]->text()) << names[i];
    }
    EXPECT_EQ(w.window.Check2->accessibleName(), "Capture only Client Area of a Window");
    // The box's own text differs from its caption. Qt would offer that text to screen readers by
    // default, so the accessible name has to be set explicitly.
    EXPECT_EQ(w.window.Check2->text(), "Check1");
}

TEST(CheckedValue, OnlyACheckedBoxIsTrue)
{
    QCheckBox box;
    // A third state becomes possible, and it must count as false, just like the unchecked state
    // the box starts in.
    box.setTristate(true);
    EXPECT_EQ(checkedValue(box).tag(), Variant::Tag::Boolean);
    EXPECT_FALSE(checkedValue(box).isTrue());
    box.setCheckState(Qt::Checked);
    EXPECT_TRUE(checkedValue(box).isTrue());
    box.setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(checkedValue(box).isTrue());
}

} // namespace
