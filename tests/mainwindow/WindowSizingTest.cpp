// The resize step on the real frmMain, offscreen: sizes set by code stop at
// the minimum, and the picture area always reaches the bottom edge.
#include "WindowWithRecorder.h"

#include <PictureBox.h>

#include <QTest>

#include <gtest/gtest.h>

using Window = tessagrab::testing::WindowWithRecorder<>;

namespace {

// 6500 x 3000 twips to the nearest whole pixel.
const QSize minimumOuter(433, 200);

struct SizeCase {
    const char* name;
    QSize requested;  // outer size asked for
    QSize outer;      // outer size it ends at
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class FrmMainSizing : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FrmMainSizing, EndsAtTheMinimumWithThePictureToTheBottomEdge)
{
    const SizeCase& c = GetParam();
    Window w;
    ASSERT_TRUE(w.window.LoadAndShow());
    const QSize frame = w.window.frameGeometry().size() - w.window.size();

    w.window.resize(c.requested - frame);

    EXPECT_EQ(w.window.frameGeometry().size(), c.outer);
    EXPECT_EQ(w.window.Picture1->height(), c.outer.height());
    EXPECT_TRUE(w.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FrmMainSizing,
    ::testing::Values(SizeCase{"TooNarrowAndTooLow", {100, 50}, minimumOuter},
                      SizeCase{"TooNarrow", {300, 400}, {433, 400}},
                      SizeCase{"TooLow", {900, 100}, {900, 200}},
                      SizeCase{"AtTheMinimum", minimumOuter, minimumOuter},
                      SizeCase{"Larger", {1000, 700}, {1000, 700}}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(FrmMainSizing, TheMinimumIsAlsoTheWindowsMinimumSize)
{
    Window w;
    ASSERT_TRUE(w.window.LoadAndShow());
    const QSize frame = w.window.frameGeometry().size() - w.window.size();
    EXPECT_EQ(w.window.minimumSize(), minimumOuter - frame);
}

TEST(FrmMainSizing, MinimisingKeepsTheSizeAndStillSetsThePictureHeight)
{
    Window w;
    ASSERT_TRUE(w.window.LoadAndShow());
    const QSize before = w.window.frameGeometry().size();
    w.window.Picture1->resize(w.window.Picture1->width(), 10);

    w.window.setWindowState(Qt::WindowMinimized);

    EXPECT_EQ(w.window.frameGeometry().size(), before);
    EXPECT_EQ(w.window.Picture1->height(), w.window.frameGeometry().height());
}

} // namespace
