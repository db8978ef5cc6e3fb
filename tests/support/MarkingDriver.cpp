/*
 * Acts on a marking from outside the program under test. One X connection serves to probe for the
 * keyboard grab and to count mapped windows, while the input itself comes from xdotool processes
 * on the same display. Call waitUntilGrabbed before sending input, or the events may arrive before
 * the overlay takes them.
 */
#include "MarkingDriver.h"

#include "ChildProcess.h"

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tessagrab::testing {

MarkingDriver::MarkingDriver(std::string displayName)
    : displayName_(std::move(displayName)), test_(displayName_), probe_(test_.get()), root_(test_.root())
{
}

void MarkingDriver::waitUntilGrabbed()
{
    // There is no event for another client's grab: try to take the keyboard
    // until the server says someone has it.
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        const XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
            probe_, xcb_grab_keyboard(probe_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        if (reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED)
            return;
        // A probe that succeeded holds the keyboard itself and would keep the overlay from
        // grabbing it. The flush sends the release before the pause, as xcb would otherwise hold
        // it back in its buffer.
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
    // Splits at white space without any quoting, so a single argument cannot contain a space.
    for (std::string word; words >> word;)
        arguments.push_back(word);
    const auto result = ChildProcess::run(arguments, {.environment = {"DISPLAY=" + displayName_}});
    if (result.exitStatus != 0)
        throw std::runtime_error("xdotool " + commands + " failed");
}

int MarkingDriver::mappedTopLevels()
{
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(probe_, xcb_query_tree(probe_, root_), nullptr));
    if (!tree)
        throw std::runtime_error("cannot list the root's children");
    int mapped = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(probe_, xcb_get_window_attributes(probe_, children[i]), nullptr));
        // A window can vanish after the tree was listed; it then gives no reply and is not
        // counted.
        if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED)
            ++mapped;
    }
    return mapped;
}

} // namespace tessagrab::testing
