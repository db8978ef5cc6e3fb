#include "x11/ShmSegmentPool.h"

#include "x11/XcbConnection.h"
#include "x11/XcbHandles.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tessagrab {

struct ShmSegmentPool::State {
    xcb_connection_t* connection = nullptr;
    ShmSegmentMaker segments;
    std::mutex mutex;
    bool poolAlive = true;                         // false once the pool (and soon the connection) is gone
    std::vector<std::unique_ptr<ShmSegment>> free; // attached, not lent

    void giveBack(ShmSegment* raw)
    {
        std::unique_ptr<ShmSegment> segment(raw);
        std::lock_guard lock(mutex);
        if (!poolAlive) {
            // The connection may be gone; the server detaches it when it closes.
            segment->serverSide.release();
            return;
        }
        free.push_back(std::move(segment));
        if (free.size() > keptSegments) {
            // Let go of the smallest: the largest serve every size.
            auto smallest = std::min_element(free.begin(), free.end(),
                                             [](const auto& a, const auto& b) { return a->size < b->size; });
            free.erase(smallest);
            xcb_flush(connection);
        }
    }
};

ShmSegmentPool::ShmSegmentPool(const XcbConnection& connection) : state_(std::make_shared<State>())
{
    state_->connection = connection.get();
    if (!connection.hasSharedMemory())
        return;
    state_->segments = connection.shmSegments();
    // One screenful, which the first full capture then uses.
    const xcb_screen_t& screen = connection.screen();
    const std::size_t screenBytes = std::size_t{screen.width_in_pixels} * screen.height_in_pixels * 4;
    if (auto first = state_->segments.make(screenBytes))
        state_->free.push_back(std::move(first));
}

ShmSegmentPool::~ShmSegmentPool()
{
    std::lock_guard lock(state_->mutex);
    state_->poolAlive = false;
    state_->free.clear();
    // Wait until the server has let go, so the segments are gone when we return.
    XcbError error;
    takeReply(xcb_get_input_focus_reply, state_->connection, xcb_get_input_focus(state_->connection), error);
}

std::shared_ptr<const ShmSegment> ShmSegmentPool::acquire(std::size_t bytes)
{
    std::unique_ptr<ShmSegment> segment;
    {
        std::lock_guard lock(state_->mutex);
        auto& free = state_->free;
        // The smallest free segment that is large enough.
        auto best = free.end();
        for (auto it = free.begin(); it != free.end(); ++it)
            if ((*it)->size >= bytes && (best == free.end() || (*it)->size < (*best)->size))
                best = it;
        if (best != free.end()) {
            segment = std::move(*best);
            free.erase(best);
        }
    }
    if (!segment)
        segment = state_->segments.make(bytes);
    if (!segment)
        return nullptr;
    std::weak_ptr<State> pool = state_;
    return std::shared_ptr<const ShmSegment>(segment.release(), [pool](const ShmSegment* lent) {
        auto* segment = const_cast<ShmSegment*>(lent);
        if (auto state = pool.lock()) {
            state->giveBack(segment);
        } else {
            segment->serverSide.release();
            delete segment;
        }
    });
}

} // namespace tessagrab
