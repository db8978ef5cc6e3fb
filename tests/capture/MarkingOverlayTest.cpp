// What the marking overlay shows, read back from a private Xvfb: the hint
// before the user starts, the label of place and size while marking, both
// antialiased and as large as the desktop's scale (Xft.dpi) asks.
#include "marking/AreaMarker.h"
#include "x11/XcbConnection.h"

#include "MarkingDriver.h"
#include "TestConnection.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tessagrab::Picture;
using tessagrab::Rect;

constexpr int width = 800;
constexpr int height = 600;
constexpr std::uint32_t grey = 0x808080;
constexpr std::uint32_t dimGrey = 0x404040; // what the overlay makes of it
constexpr std::uint32_t textBox = 0x202020; // the boxes behind the text

// The part of the screen that holds the pixels of one colour, and how many
// colours stand inside it.
struct Found {
    Rect box;
    int colours = 0;
};

class MarkingOverlay : public ::testing::Test {
protected:
    MarkingOverlay()
        : server_({.width = width, .height = height}), marker_(server_.displayName().c_str()),
          probe_(server_.displayName()), driver_(server_.displayName())
    {
        const std::vector<std::uint32_t> pixels(width * height, 0xff000000u | grey);
        frozen_ = Picture::copyOf(width, height, width * 4, pixels.data());
    }

    // The desktop's resources, as xrdb would put them on the root.
    void setResources(const std::string& resources)
    {
        xcb_change_property(probe_.get(), XCB_PROP_MODE_REPLACE, probe_.root(), XCB_ATOM_RESOURCE_MANAGER,
                            XCB_ATOM_STRING, 8, std::uint32_t(resources.size()), resources.data());
        probe_.sync();
    }

    std::vector<std::uint32_t> screen() const { return probe_.rootPixels(0, 0, width, height); }

    // The text box within `area`, once the screen shows one there.
    Found textBoxIn(const Rect& area)
    {
        Found found;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (found.box.isEmpty() && std::chrono::steady_clock::now() < deadline) {
            const std::vector<std::uint32_t> pixels = screen();
            std::int64_t left = width, top = height, right = -1, bottom = -1;
            for (std::int64_t y = area.y; y < area.bottom(); ++y)
                for (std::int64_t x = area.x; x < area.right(); ++x)
                    if (pixels[std::size_t(y * width + x)] == textBox) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            if (right < 0) {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            found.box = {left, top, right - left + 1, bottom - top + 1};
            std::set<std::uint32_t> colours;
            for (std::int64_t y = top; y <= bottom; ++y)
                for (std::int64_t x = left; x <= right; ++x)
                    colours.insert(pixels[std::size_t(y * width + x)]);
            found.colours = int(colours.size());
        }
        return found;
    }

    // Starts a marking, shows the hint and, after `drag`, the label; ends it.
    struct Look {
        Found hint;
        Found label;
        bool hintGone = false;
    };
    Look look(const std::string& drag, const Rect& labelArea)
    {
        auto marking = std::async(std::launch::async, [this] { return tessagrab::markArea(marker_, frozen_); });
        driver_.waitUntilGrabbed();
        Look seen;
        const Rect top{0, 0, width, 120};
        seen.hint = textBoxIn(top);
        driver_.xdotool(drag);
        seen.label = textBoxIn(labelArea);
        seen.hintGone = waitFor([&] {
            const std::vector<std::uint32_t> pixels = screen();
            return std::all_of(pixels.begin(), pixels.begin() + width * 120,
                               [](std::uint32_t p) { return p == dimGrey; });
        });
        driver_.xdotool("key Escape mouseup 1");
        EXPECT_EQ(marking.wait_for(10s), std::future_status::ready);
        return seen;
    }

    static bool waitFor(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done())
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(20ms);
        return true;
    }

    tessagrab::testing::XvfbServer server_;
    tessagrab::XcbConnection marker_;
    tessagrab::testing::TestConnection probe_;
    tessagrab::testing::MarkingDriver driver_;
    Picture frozen_;
};

const char* const drag = "mousemove 200 150 mousedown 1 mousemove 300 200 mousemove 500 350";
// Below the marked rectangle's right end, where its label stands.
const Rect labelArea{200, 351, 301, 120};

TEST_F(MarkingOverlay, AHintAtFirstThenTheLabelAntialiasedInTheirBoxes)
{
    const Look seen = look(drag, labelArea);
    ASSERT_FALSE(seen.hint.box.isEmpty()) << "no hint at the top";
    // Centred, one line, much wider than high.
    EXPECT_LE(std::abs(seen.hint.box.x + seen.hint.box.width / 2 - width / 2), 1);
    EXPECT_GT(seen.hint.box.width, 10 * seen.hint.box.height);
    ASSERT_FALSE(seen.label.box.isEmpty()) << "no label below the rectangle";
    EXPECT_EQ(seen.label.box.right(), 500); // ends under the rectangle's right end
    EXPECT_GT(seen.label.box.width, 4 * seen.label.box.height);
    // White on the dark box, with the greys between that antialiasing adds,
    // where a bitmap font would give two colours.
    EXPECT_GT(seen.hint.colours, 8);
    EXPECT_GT(seen.label.colours, 8);
    EXPECT_TRUE(seen.hintGone) << "the hint stays once the user has started";
}

TEST_F(MarkingOverlay, TextGrowsWithTheDesktopsScale)
{
    const Look normal = look(drag, labelArea);
    setResources("Xft.antialias:\t1\nXft.dpi:\t192\n");
    const Look doubled = look(drag, labelArea);
    ASSERT_FALSE(normal.label.box.isEmpty());
    ASSERT_FALSE(doubled.label.box.isEmpty());
    for (const auto& [at96, at192] : {std::pair{normal.label.box, doubled.label.box},
                                      std::pair{normal.hint.box, doubled.hint.box}}) {
        const double high = double(at192.height) / double(at96.height);
        const double wide = double(at192.width) / double(at96.width);
        EXPECT_GT(high, 1.7);
        EXPECT_LT(high, 2.3);
        EXPECT_GT(wide, 1.7);
        EXPECT_LT(wide, 2.3);
    }
}

} // namespace
