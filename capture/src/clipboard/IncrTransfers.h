#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tessagrab {

// The clipboard's data that goes in chunks (INCR, ICCCM 2.7.2): the size is
// announced, then a chunk follows each time the requestor deletes the
// property, and a zero-length chunk ends it. Each requestor's property is a
// transfer of its own; one that makes no progress for `stalledAfter` is
// dropped. Runs on the clipboard's thread, on its connection.
class IncrTransfers {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    using Clock = std::chrono::steady_clock;

    // ICCCM asks for chunks well below the maximum request; 256 KiB keeps
    // each step short for the requestor and for the server.
    static constexpr std::size_t chunkBytes = 256 * 1024;

    IncrTransfers(xcb_connection_t* connection, xcb_atom_t incr, std::chrono::milliseconds stalledAfter)
        : c_(connection), incr_(incr), stalledAfter_(stalledAfter) {}

    // Announces `data` of `type` in `property` of `requestor` and watches
    // that window for the deletes that ask for the next chunk.
    void start(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, Bytes data);
    // Watches for `requestor` to delete `property`, into which `data` was
    // written whole: it has read it then.
    void awaitRead(xcb_window_t requestor, xcb_atom_t property, Bytes data);
    // The requestor deleted `property`: the next chunk, the end, or (once
    // the end is read, ICCCM has the requestor delete that too) done. Gives
    // the data of a transfer that the requestor has read in full, else null.
    Bytes continueOn(xcb_window_t requestor, xcb_atom_t property);
    // The requestor's window went away.
    void dropOn(xcb_window_t requestor);
    // Drops what has not moved for too long.
    void dropStalled();
    // The earliest time a transfer stalls; nothing without transfers.
    std::optional<Clock::time_point> nextDeadline() const;

private:
    struct Transfer {
        Bytes data;
        xcb_atom_t type;
        std::size_t offset = 0;
        Clock::time_point deadline;
        bool endWritten = false; // all of it is in the property; its deletion ends the transfer
    };
    void watch(xcb_window_t requestor);
    using Key = std::pair<xcb_window_t, xcb_atom_t>;

    // Stops the events of `requestor` once no transfer goes there any more.
    void stopWatching(xcb_window_t requestor);

    xcb_connection_t* c_;
    xcb_atom_t incr_;
    std::chrono::milliseconds stalledAfter_;
    std::map<Key, Transfer> transfers_;
};

} // namespace tessagrab
