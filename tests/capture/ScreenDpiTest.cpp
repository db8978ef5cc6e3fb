/*
 * Feeds dpiFromResources X resource text and checks that it finds a positive Xft.dpi among other
 * entries, tolerates blanks and a leading asterisk, and gives nullopt where the entry is missing
 * or unusable.
 */
#include "x11/ScreenDpi.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

namespace {

TEST(ScreenDpi, XftDpiFromTheDesktopsResources)
{
    // The whole value has to be a number: 192px is refused, not read as 192.
    const std::pair<std::string_view, std::optional<double>> cases[] = {
        {"Xft.dpi:\t192\n", 192},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
        {"Xft.dpi: 120.5", 120.5},
        {"  Xft.dpi :\t96\r\n", 96},
        {"*Xft.dpi:\t192\n", 192},
        {"Xcursor.size:\t48\n", std::nullopt},
        {"", std::nullopt},
        {"Xft.dpiscale:\t2\n", std::nullopt},
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"Xft.dpi:\t192px\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"Xft.dpi:\t-96\n", std::nullopt},
        {"Xft.dpi\n", std::nullopt},
    };
    for (const auto& [resources, dpi] : cases)
        EXPECT_EQ(tessagrab::dpiFromResources(resources), dpi) << resources;
}

} // namespace
