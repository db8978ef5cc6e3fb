#include "MarkingDriver.h"

#include "ChildProcess.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tessagrab::testing {

namespace {

template <typename T>
std::unique_ptr<T, decltype(&std::free)> own(T* reply)
{
    return {reply, &std::free};
}

} // namespace

MarkingDriver::MarkingDriver(std::string displayName)
    : displayName_(std::move(displayName)), probe_(xcb_connect(displayName_.c_str(), nullptr))
{
    if (xcb_connection_has_error(probe_)) {
        xcb_disconnect(probe_);
        throw std::runtime_error("cannot connect to " + displayName_);
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(probe_)).data->root;
}

MarkingDriver::~MarkingDriver()
{
    xcb_disconnect(probe_);
}

void MarkingDriver::waitUntilGrabbed()
{
    // There is no event for another client's grab: try to take the keyboard
    // until the server says someone has it.
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto reply = own(xcb_grab_keyboard_reply(
            probe_, xcb_grab_keyboard(probe_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        if (reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED)
            return;
        xcb_ungrab_keyboard(probe_, XCB_CURRENT_TIME);
        xcb_flush(probe_);
        std::this_thread::sleep_for(5ms);
    }
    throw std::runtime_error("the overlay never grabbed the keyboard");
}

void MarkingDriver::xdotool(const std::string& commands) const
{
    std::vector<std::string> arguments{"xdotool"};
    std::istringstream words(commands);
    for (std::string word; words >> word;)
        arguments.push_back(word);
    const auto result = ChildProcess::run(arguments, {.environment = {"DISPLAY=" + displayName_}});
    if (result.exitStatus != 0)
        throw std::runtime_error("xdotool " + commands + " failed");
}

int MarkingDriver::mappedTopLevels()
{
    auto tree = own(xcb_query_tree_reply(probe_, xcb_query_tree(probe_, root_), nullptr));
    if (!tree)
        throw std::runtime_error("cannot list the root's children");
    int mapped = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = own(xcb_get_window_attributes_reply(probe_, xcb_get_window_attributes(probe_, children[i]), nullptr));
        if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED)
            ++mapped;
    }
    return mapped;
}

} // namespace tessagrab::testing
