/*
 * Plays the requesting side of an X selection transfer over xcb. convert() sends the request,
 * waits in waitFor() for the owner's SelectionNotify, then takes the value off the window with
 * readProperty(), in one piece or chunk by chunk. The methods share one connection and its event
 * queue, and waitFor() frees the events it does not want, so a test has to wait for events in the
 * order in which they arrive.
 */
#include "SelectionClient.h"

#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <stdexcept>

namespace tessagrab::testing {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, void (*)(void*)>;

template <typename T>
Reply<T> own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

} // namespace

SelectionClient::SelectionClient(const std::string& displayName)
    : test_(displayName), connection_(test_.get()), root_(test_.root())
{
    window_ = xcb_generate_id(connection_);
    // An INCR transfer is followed through PropertyNotify events, which the server sends only to
    // clients that select them.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection_);
}

xcb_atom_t SelectionClient::atom(const std::string& name) const
{
    auto reply = own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    if (!reply)
        throw std::runtime_error("cannot intern " + name);
    return reply->atom;
}

std::string SelectionClient::atomName(xcb_atom_t atom) const
{
    auto reply = own(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
    if (!reply)
        return {};
    return std::string(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

std::vector<std::uint32_t> SelectionClient::Property::words() const
{
    // Whole words only: 10 bytes give 2 words, and the last 2 bytes are left out.
    std::vector<std::uint32_t> result(bytes.size() / 4);
    std::memcpy(result.data(), bytes.data(), result.size() * 4);
    return result;
}

void SelectionClient::setProperty(const std::string& property, xcb_atom_t type, int format, const void* data,
                                  std::uint32_t elements)
{
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom(property), type,
                        static_cast<std::uint8_t>(format), elements, data);
    xcb_flush(connection_);
}

std::optional<SelectionClient::Property> SelectionClient::readProperty(xcb_window_t window, xcb_atom_t property,
                                                                         bool remove)
{
    // The length is in four-byte units, so 0x4000000 allows 256 MiB. The server deletes a property
    // only when the read reaches its end, so a short limit would also keep `remove` from working.
    auto reply = own(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, remove ? 1 : 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x4000000),
        nullptr));
    // Type None means that the property does not exist. One that exists with no data comes back
    // with empty bytes instead, and convert() needs that difference to see the end of an INCR
    // transfer.
    if (!reply || reply->type == XCB_NONE)
        return std::nullopt;
    Property result{reply->type, reply->format, {}};
    const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    result.bytes.assign(value, value + xcb_get_property_value_length(reply.get())); // in bytes
    return result;
}

SelectionClient::Event SelectionClient::waitFor(const std::function<bool(const xcb_generic_event_t*)>& wanted,
                                                std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    xcb_flush(connection_);
    for (;;) {
        // The queue is emptied before poll() because xcb may have read events off the socket while
        // it waited for a reply; poll() would not report those.
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
            Event event(raw, &std::free);
            if (wanted(event.get()))
                return event;
        }
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("the test's X connection broke");
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0)
            throw std::runtime_error("no such X event came in time");
    }
}

std::optional<SelectionClient::Property> SelectionClient::convert(const std::string& selection,
                                                                   const std::string& target, xcb_timestamp_t time,
                                                                   const std::string& property,
                                                                   std::chrono::milliseconds timeout)
{
    // Interned before the request, since the predicate below compares the answer with these atoms.
    const xcb_atom_t selectionAtom = atom(selection);
    const xcb_atom_t targetAtom = atom(target);
    const xcb_atom_t propertyAtom = atom(property);
    xcb_convert_selection(connection_, window_, selectionAtom, targetAtom, propertyAtom, time);
    auto answer = waitFor(
        [&](const xcb_generic_event_t* event) {
            // The top bit of response_type marks an event sent by another client, as the owner's
            // answer is: 159 & 0x7f gives 31, SelectionNotify.
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            return (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY && notify->selection == selectionAtom &&
                   notify->target == targetAtom;
        },
        timeout);
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get())->property == XCB_NONE)
        return std::nullopt;

    auto value = readProperty(window_, propertyAtom, true);
    if (!value || value->type != atom("INCR"))
        return value;
    // INCR: each deletion brings the next chunk, a zero-length one ends it.
    Property whole;
    for (;;) {
        // The notice for the INCR property itself came before the SelectionNotify and was dropped
        // while waiting for that. Our own deletions raise PropertyNotify too, so the state has to
        // be checked, or the read would find nothing. Each chunk gets the full timeout anew.
        waitFor(
            [&](const xcb_generic_event_t* event) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                return (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify->window == window_ &&
                       notify->atom == propertyAtom && notify->state == XCB_PROPERTY_NEW_VALUE;
            },
            timeout);
        auto chunk = readProperty(window_, propertyAtom, true);
        if (!chunk)
            throw std::runtime_error("an INCR chunk vanished");
        if (chunk->bytes.empty())
            return whole;
        whole.type = chunk->type;
        whole.format = chunk->format;
        whole.bytes.insert(whole.bytes.end(), chunk->bytes.begin(), chunk->bytes.end());
    }
}

xcb_window_t SelectionClient::owner(const std::string& selection)
{
    auto reply = own(xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom(selection)),
                                                   nullptr));
    // A failed request and a selection without an owner look the same to the caller.
    return reply ? reply->owner : XCB_NONE;
}

} // namespace tessagrab::testing
