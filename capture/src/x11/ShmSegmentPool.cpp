#include "x11/ShmSegmentPool.h"

#include "core/Sigpipe.h"
#include "x11/XcbConnection.h"
#include "x11/XcbHandles.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tessagrab {

namespace {

constexpr std::chrono::milliseconds firstFaultAfter{300};

} // namespace

struct ShmSegmentPool::State {
    xcb_connection_t* connection = nullptr;
    // Asked for its segment maker only while the pool lives: its shared
    // memory is settled by the first to ask, not while the pool is made.
    const XcbConnection* owner = nullptr;
    xcb_window_t root = 0;
    std::uint16_t screenWidth = 0;
    std::uint16_t screenHeight = 0;
    std::size_t keptBytes = 0;

    std::mutex mutex;
    std::condition_variable work;   // for the spare maker: a spare to make, or the pool gone
    std::condition_variable made;   // for a capture waiting for the spare on its way
    bool poolAlive = true;                         // false once the pool (and soon the connection) is gone
    std::atomic<bool> stopping{false};             // the pool is going: the spare maker stops at once
    std::vector<std::unique_ptr<ShmSegment>> free; // attached, faulted in, not lent; the last given back last
    std::size_t making = 0;                        // bytes of the spare being made; 0: none
    std::size_t wanted = 0;                        // bytes of a spare to make once the capture is done
    std::uint64_t loans = 0;                       // segments lent so far (by the capturing thread only)
    std::size_t firstScreenful = 0;                // bytes of the first spare, until it is made or not needed
    bool madeAny = false;                          // a segment was made: the server may still hold it at the end
    std::thread spareMaker;

    // Whether a free segment holds `bytes`.
    bool hasFree(std::size_t bytes) const
    {
        return std::any_of(free.begin(), free.end(), [&](const auto& segment) { return segment->size >= bytes; });
    }

    // Lets go of the segments given back longest ago beyond the budget.
    void trim()
    {
        std::size_t bytes = 0;
        for (const auto& segment : free)
            bytes += segment->size;
        bool dropped = false;
        while (free.size() > 1 && bytes > keptBytes) {
            bytes -= free.front()->size;
            free.erase(free.begin());
            dropped = true;
        }
        if (dropped) {
            // Given back on any thread, a host's among them, outside any
            // call of ours: a server gone meanwhile must not end the host.
            const SigpipeHeldBack sigpipe;
            xcb_flush(connection);
        }
    }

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
        trim();
    }

    // Has the server write into every page of `segment` (images of the
    // screen's top rows, one after the other) and maps every page here: what
    // its first capture would otherwise wait for. In small images, each
    // waited for before the next, so that the server serves its other
    // clients in between: a program's window that is being shown, say.
    void faultIn(const ShmSegment& segment) const
    {
        constexpr std::size_t imageBytes = 256 * 1024;
        const std::size_t rowBytes = std::size_t{screenWidth} * 4;
        const std::size_t imageRows = std::max<std::size_t>(1, imageBytes / std::max<std::size_t>(rowBytes, 1));
        for (std::size_t offset = 0; rowBytes > 0 && offset < segment.size && !stopping;) {
            const std::size_t rows =
                std::min({imageRows, std::size_t{screenHeight}, (segment.size - offset) / rowBytes});
            if (rows == 0)
                break;
            XcbError error;
            takeReply(xcb_shm_get_image_reply, connection,
                      xcb_shm_get_image(connection, root, 0, 0, screenWidth, static_cast<std::uint16_t>(rows), ~0u,
                                        XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id(), static_cast<std::uint32_t>(offset)),
                      error);
            if (error)
                break;
            offset += rows * rowBytes;
        }
#ifdef MADV_POPULATE_WRITE
        madvise(segment.address, segment.size, MADV_POPULATE_WRITE);
#endif
    }

    // The spare maker's thread: makes and faults in one spare at a time.
    // The first screenful waits until a program's start-up (a window being
    // shown, say) has had the server; a capture before then takes it as it is.
    void makeSpares()
    {
        std::unique_lock lock(mutex);
        work.wait_for(lock, firstFaultAfter, [&] { return !poolAlive || firstScreenful == 0; });
        if (making == 0)
            making = std::exchange(firstScreenful, 0);
        if (!poolAlive)
            return;
        // Settles the connection's shared memory (its versions long answered,
        // then a one-page test), unless a capture has already.
        lock.unlock();
        const bool shared = owner->hasSharedMemory();
        lock.lock();
        if (!shared) {
            making = 0;
            made.notify_all();
            return;
        }
        for (;;) {
            work.wait(lock, [&] { return !poolAlive || making > 0; });
            if (!poolAlive)
                return;
            const std::size_t bytes = making;
            madeAny = true;
            lock.unlock();
            std::unique_ptr<ShmSegment> segment = owner->shmSegments().make(bytes);
            if (segment && !stopping)
                faultIn(*segment);
            lock.lock();
            making = 0;
            if (segment && poolAlive) {
                free.push_back(std::move(segment));
                trim();
            }
            made.notify_all();
        }
    }
};

ShmSegmentPool::ShmSegmentPool(const XcbConnection& connection) : state_(std::make_shared<State>())
{
    State& state = *state_;
    state.connection = connection.get();
    state.owner = &connection;
    if (!connection.mayHaveSharedMemory())
        return;
    // The first spare is one screenful, for the first full capture.
    const xcb_screen_t& screen = connection.screen();
    state.root = screen.root;
    state.screenWidth = screen.width_in_pixels;
    state.screenHeight = screen.height_in_pixels;
    const std::size_t screenBytes = std::size_t{screen.width_in_pixels} * screen.height_in_pixels * 4;
    state.keptBytes = keptScreenfuls * screenBytes;
    state.firstScreenful = screenBytes;
    state.spareMaker = std::thread([&state] { state.makeSpares(); });
}

ShmSegmentPool::~ShmSegmentPool()
{
    // Goes on the host's thread, perhaps after the server did.
    const SigpipeHeldBack sigpipe;
    state_->stopping = true;
    {
        std::lock_guard lock(state_->mutex);
        state_->poolAlive = false;
    }
    state_->work.notify_all();
    if (state_->spareMaker.joinable())
        state_->spareMaker.join();
    std::lock_guard lock(state_->mutex);
    state_->free.clear();
    // Wait until the server has let go, so the segments are gone when we return.
    if (!state_->madeAny)
        return;
    XcbError error;
    takeReply(xcb_get_input_focus_reply, state_->connection, xcb_get_input_focus(state_->connection), error);
}

void ShmSegmentPool::captureDone()
{
    State& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        if (state.wanted == 0 || state.making > 0)
            return;
        if (!state.hasFree(state.wanted))
            state.making = state.wanted;
        state.wanted = 0;
    }
    state.work.notify_all();
}

std::shared_ptr<const ShmSegment> ShmSegmentPool::acquire(std::size_t bytes)
{
    std::unique_ptr<ShmSegment> segment;
    {
        State& state = *state_;
        std::unique_lock lock(state.mutex);
        // A capture before the first spare is made makes its own segment.
        if (state.firstScreenful > 0) {
            state.firstScreenful = 0;
            state.work.notify_all();
        }
        while (!segment) {
            // The smallest free segment that is large enough; of those, the
            // one written last, whose pages are likeliest still cached (not
            // the one given back last: a picture held for a while, by the
            // clipboard say, comes back cold).
            auto& free = state.free;
            auto best = free.end();
            for (auto it = free.begin(); it != free.end(); ++it)
                if ((*it)->size >= bytes &&
                    (best == free.end() || (*it)->size < (*best)->size ||
                     ((*it)->size == (*best)->size && (*it)->lastLent > (*best)->lastLent)))
                    best = it;
            if (best != free.end()) {
                segment = std::move(*best);
                free.erase(best);
                break;
            }
            // A spare that will do is on its way: sooner than a new one.
            if (state.making < bytes)
                break;
            state.made.wait(lock);
        }
        // Keep one ready for a caller that holds on to this one; made once
        // this capture is done, so that the server serves this one first.
        if (state.spareMaker.joinable() && !state.hasFree(bytes))
            state.wanted = std::max(state.wanted, bytes);
        if (!segment)
            state.madeAny = true;
    }
    if (!segment)
        segment = state_->owner->shmSegments().make(bytes);
    if (!segment)
        return nullptr;
    segment->lastLent = ++state_->loans;
    segment->lender = state_;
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

std::shared_ptr<const ShmSegment> ShmSegmentPool::lendAgain(const Picture& picture, std::size_t bytes)
{
    const auto* lent = dynamic_cast<const ShmSegment*>(picture.storage().get());
    if (lent == nullptr || lent->lender.lock() != state_ || lent->size < bytes || lent->size / 2 > bytes)
        return nullptr;
    // The copy counts itself in: with the picture's own, two. Taking it
    // follows every other holder's letting go (both change the count
    // atomically), so whatever they read of the pixels was read before.
    std::shared_ptr<const ShmSegment> segment(picture.storage(), lent);
    if (segment.use_count() != 2)
        return nullptr;
    // Only the capturing thread lends: no lock for the count.
    const_cast<ShmSegment*>(lent)->lastLent = ++state_->loans;
    return segment;
}

} // namespace tessagrab
