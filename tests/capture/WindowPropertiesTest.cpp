/*
 * These tests check the parsing of window properties and the rectangle arithmetic built on it,
 * without an X server. Replies are built by hand in memory and passed to the parsers, which must
 * return nothing for any reply of the wrong type, format or length. The rectangle functions are
 * then tried with plain numbers.
 */
#include "x11/WindowProperties.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace tessagrab;

namespace {

// A GetProperty reply as the server would send it.
struct FakeReply {
    // Holds the reply header and the values in one block; 32-bit elements keep it aligned for the
    // header's fields.
    std::vector<std::uint32_t> storage;
    xcb_get_property_reply_t* reply;

    // The header is 32 bytes, so a reply with four values takes 8 + 4 = 12 elements. The rest of
    // the header stays zero.
    FakeReply(xcb_atom_t type, std::uint8_t format, const std::vector<std::uint32_t>& values)
        : storage(sizeof(xcb_get_property_reply_t) / 4 + values.size())
    {
        // The pointer leads into this object's own storage and is valid only as long as the
        // object. A temporary lasts to the end of the full expression, long enough for the parser
        // calls below.
        reply = reinterpret_cast<xcb_get_property_reply_t*>(storage.data());
        reply->response_type = XCB_GET_PROPERTY;
        reply->format = format;
        reply->type = type;
        // Both counts are in 32-bit units here, whatever `format` claims, so a case can be wrong
        // in its format alone.
        reply->value_len = static_cast<std::uint32_t>(values.size());
        reply->length = static_cast<std::uint32_t>(values.size());
        if (!values.empty())
            std::memcpy(reply + 1, values.data(), values.size() * 4);
    }
};

TEST(WindowProperties, ReadsOnlyPropertiesOfTheRightTypeFormatAndLength)
{
    EXPECT_EQ(parseWindowProperty(FakeReply(XCB_ATOM_WINDOW, 32, {0x00a00003}).reply), 0x00a00003u);
    EXPECT_EQ(parseFrameExtents(FakeReply(XCB_ATOM_CARDINAL, 32, {1, 2, 3, 4}).reply),
              (FrameExtents{.left = 1, .right = 2, .top = 3, .bottom = 4}));

    struct Case {
        const char* name;
        xcb_atom_t type;
        std::uint8_t format;
        std::vector<std::uint32_t> values;
    };
    // Each case departs from a good reply in one respect, except the missing property, where the
    // type is NONE and the format 0.
    const Case badWindows[] = {
        {"of type CARDINAL", XCB_ATOM_CARDINAL, 32, {5}},
        {"of format 8", XCB_ATOM_WINDOW, 8, {5}},
        {"empty (the property is missing)", XCB_ATOM_NONE, 0, {}},
        {"two windows", XCB_ATOM_WINDOW, 32, {5, 6}},
    };
    for (const Case& c : badWindows)
        EXPECT_EQ(parseWindowProperty(FakeReply(c.type, c.format, c.values).reply), std::nullopt) << c.name;
    const Case badExtents[] = {
        {"of type WINDOW", XCB_ATOM_WINDOW, 32, {1, 2, 3, 4}},
        {"of format 16", XCB_ATOM_CARDINAL, 16, {1, 2, 3, 4}},
        {"three values", XCB_ATOM_CARDINAL, 32, {1, 2, 3}},
        {"five values", XCB_ATOM_CARDINAL, 32, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : badExtents)
        EXPECT_EQ(parseFrameExtents(FakeReply(c.type, c.format, c.values).reply), std::nullopt) << c.name;
    // A null reply, as after a failed request, counts as a missing property.
    EXPECT_EQ(parseFrameExtents(nullptr), std::nullopt);

    FakeReply truncated(XCB_ATOM_CARDINAL, 32, {1, 2, 3, 4});
    truncated.reply->length = 2;  // says four values but carries two
    EXPECT_EQ(parseFrameExtents(truncated.reply), std::nullopt);
}

TEST(WindowProperties, OuterRectangleAddsTheFrameAndLeavesOutShadows)
{
    const Rect client{100, 130, 400, 300};
    const FrameExtents shadows{.left = 10, .right = 20, .top = 5, .bottom = 15};
    const FrameExtents decorations{.left = 2, .right = 3, .top = 25, .bottom = 4};
    struct Case {
        const char* name;
        Rect frame;
        bool reparented;
        std::optional<FrameExtents> net, gtk;
        Rect expected;
    };
    // Decorations widen the client: 100 - 2 = 98, 130 - 25 = 105, 400 + 2 + 3 = 405 and 300 + 25 +
    // 4 = 329. A reparented window already has that frame rectangle, so the extents are not added
    // again. Shadows shrink it: 400 - 10 - 20 = 370. The last case would leave 400 - 600, so its
    // shadows are ignored.
    const Case cases[] = {
        {"no manager", client, false, {}, {}, client},
        {"reparented into a frame", {98, 105, 405, 329}, true, decorations, {}, {98, 105, 405, 329}},
        {"not reparented, frame extents", client, false, decorations, {}, {98, 105, 405, 329}},
        {"client-side shadows", client, false, {}, shadows, {110, 135, 370, 280}},
        {"shadows that swallow the window are ignored", client, false, {},
         FrameExtents{.left = 300, .right = 300, .top = 0, .bottom = 0}, client},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outerWindowRect(client, c.frame, c.reparented, c.net, c.gtk), c.expected) << c.name;
    EXPECT_EQ(clientWindowRect(client, shadows), (Rect{110, 135, 370, 280}));
    EXPECT_EQ(clientWindowRect(client, std::nullopt), client);
}

} // namespace
