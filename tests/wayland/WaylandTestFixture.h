#pragma once

#include "ChildProcess.h"
#include "PictureFiles.h"
#include "SwaySession.h"

#include <tessagrab/Capturer.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <unistd.h>
#include <functional>
#include <utility>
#include <memory>
#include <string>

namespace tessagrab::testing {

// What grim, the independent oracle, sees at `geometry` ("X,Y WxH"; empty:
// everything), with the pointer when `pointer`.
inline Picture grimPicture(const SwaySession& session, const std::string& geometry = {}, bool pointer = false)
{
    std::vector<std::string> command{"grim", "-t", "png", "-l", "0"};
    if (pointer)
        command.push_back("-c");
    if (!geometry.empty()) {
        command.push_back("-g");
        command.push_back(geometry);
    }
    command.push_back("-");
    const auto result = ChildProcess::run(command, {.environment = session.environment()});
    if (result.exitStatus != 0)
        throw std::runtime_error("grim failed");
    return decodePng(result.output);
}

inline std::string geometryOf(const Rect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x"
           + std::to_string(rect.height);
}

// Where sway says the focused window is: its content, and with the title bar
// above it. Waits a while for a new window to get the focus.
inline std::pair<Rect, Rect> focusedPlace(const SwaySession& session)
{
    nlohmann::json tree;
    std::function<const nlohmann::json*(const nlohmann::json&)> find = [&](const nlohmann::json& node) {
        if (node.value("focused", false) && node.contains("pid"))
            return &node;
        for (const char* children : {"nodes", "floating_nodes"})
            if (node.contains(children))
                for (const auto& child : node[children])
                    if (const auto* found = find(child))
                        return found;
        return static_cast<const nlohmann::json*>(nullptr);
    };
    const nlohmann::json* focused = nullptr;
    for (int attempt = 0; !focused; ++attempt) {
        if (attempt == 500)
            throw std::runtime_error("no window has the focus in sway");
        if (attempt > 0)
            usleep(10000);
        tree = nlohmann::json::parse(session.message({"-t", "get_tree", "-r"}));
        focused = find(tree);
    }
    const auto& node = *focused;
    const auto rect = [](const nlohmann::json& r) {
        return Rect{r["x"].get<std::int64_t>(), r["y"].get<std::int64_t>(), r["width"].get<std::int64_t>(),
                    r["height"].get<std::int64_t>()};
    };
    const Rect box = rect(node["rect"]), inside = rect(node["window_rect"]), title = rect(node["deco_rect"]);
    return {{box.x + inside.x, box.y + inside.y, inside.width, inside.height},
            {box.x, box.y - title.height, box.width, box.height + title.height}};
}

// One headless sway for every test of a suite; the environment points at it
// so that Capturer::open() finds it as a program in that session would.
template <typename Options>
class WaylandSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        try {
            session_ = std::make_unique<SwaySession>(Options::make());
        } catch (const std::exception& error) {
            // Each test fails with it: gtest would only skip them.
            startFailure_ = error.what();
            return;
        }
        session_->exportEnvironment();
        setenv("TESSAGRAB_BACKEND", "wayland", 1);
    }
    void SetUp() override
    {
        if (!session_)
            FAIL() << "no sway: " << startFailure_;
    }
    static void TearDownTestSuite()
    {
        session_.reset();
        unsetenv("TESSAGRAB_BACKEND");
    }
    static SwaySession& session() { return *session_; }

private:
    static inline std::unique_ptr<SwaySession> session_;
    static inline std::string startFailure_;
};

} // namespace tessagrab::testing
