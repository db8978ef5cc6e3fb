/*
 * Feeds clipboard data to requestors one step per property delete. start() and awaitRead() enter a
 * transfer in a map keyed by window and property, and continueOn() for that pair writes the next
 * chunk or retires the entry. dropOn() and dropStalled() clear out transfers that will not finish,
 * and nextDeadline() tells when the latter is next due.
 */
#include "clipboard/IncrTransfers.h"

#include <algorithm>
#include <cstdint>

namespace tessagrab {

void IncrTransfers::watch(xcb_window_t requestor)
{
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &events);
}

void IncrTransfers::awaitRead(xcb_window_t requestor, xcb_atom_t property, Bytes data)
{
    watch(requestor);
    // With endWritten set from the start, the first delete makes continueOn() hand back the data
    // without writing, so the type is never used.
    transfers_[{requestor, property}] =
        Transfer{std::move(data), XCB_NONE, 0, Clock::now() + stalledAfter_, true};
}

void IncrTransfers::start(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, Bytes data)
{
    // Selected before the property is written, or a quick delete could go unreported.
    watch(requestor);
    // INCR announces a lower bound in 32 bits: larger data is announced as UINT32_MAX and still
    // sent in full.
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(data->size(), UINT32_MAX));
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
    transfers_[{requestor, property}] = Transfer{std::move(data), type, 0, Clock::now() + stalledAfter_};
}

IncrTransfers::Bytes IncrTransfers::continueOn(xcb_window_t requestor, xcb_atom_t property)
{
    const auto found = transfers_.find({requestor, property});
    if (found == transfers_.end())
        return nullptr;
    Transfer& transfer = found->second;
    if (transfer.endWritten) {
        Bytes done = std::move(transfer.data);
        transfers_.erase(found);
        // After the erase, since stopWatching() looks for entries that remain.
        stopWatching(requestor);
        return done;
    }
    // 600 KiB goes out as 256, 256 and 88 KiB, then as the zero-length chunk that sets endWritten.
    const std::size_t chunk = std::min(chunkBytes, transfer.data->size() - transfer.offset);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, transfer.type, 8,
                        static_cast<std::uint32_t>(chunk), transfer.data->data() + transfer.offset);
    transfer.offset += chunk;
    transfer.endWritten = chunk == 0;
    transfer.deadline = Clock::now() + stalledAfter_;
    return nullptr;
}

void IncrTransfers::dropOn(xcb_window_t requestor)
{
    std::erase_if(transfers_, [requestor](const auto& entry) { return entry.first.first == requestor; });
}

void IncrTransfers::dropStalled()
{
    const auto now = Clock::now();
    // Noted before the erase takes the keys away; a window listed twice is merely reset twice.
    std::vector<xcb_window_t> stalled;
    for (const auto& [key, transfer] : transfers_)
        if (transfer.deadline <= now)
            stalled.push_back(key.first);
    std::erase_if(transfers_, [now](const auto& entry) { return entry.second.deadline <= now; });
    for (const xcb_window_t requestor : stalled)
        stopWatching(requestor);
}

std::optional<IncrTransfers::Clock::time_point> IncrTransfers::nextDeadline() const
{
    std::optional<Clock::time_point> earliest;
    for (const auto& [key, transfer] : transfers_)
        if (!earliest || transfer.deadline < *earliest)
            earliest = transfer.deadline;
    return earliest;
}

void IncrTransfers::stopWatching(xcb_window_t requestor)
{
    const bool stillUsed = std::any_of(transfers_.begin(), transfers_.end(),
                                       [requestor](const auto& entry) { return entry.first.first == requestor; });
    if (!stillUsed) {
        const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &none);
    }
}

} // namespace tessagrab
