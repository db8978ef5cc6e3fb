#include "clipboard/ClipboardOwner.h"

#include "clipboard/AnnounceSchedule.h"
#include "clipboard/IncrTransfers.h"
#include "core/CaptureFailure.h"
#include "core/LibraryThread.h"
#include "x11/XcbAtoms.h"
#include "x11/XcbConnection.h"
#include "x11/XcbHandles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tessagrab {

namespace {

// How long a clipboard manager that never answers SAVE_TARGETS is given,
// after it has read the last of our data, to store it before we go.
constexpr std::chrono::milliseconds managerSettleTime{100};

using Clock = std::chrono::steady_clock;
using Bytes = IncrTransfers::Bytes;

[[noreturn]] void fail(const std::string& reason)
{
    throw CaptureFailure("the clipboard: " + reason);
}

using Window = XidHolder<xcb_window_t, &xcb_destroy_window>;

// A file descriptor that wakes the serving thread: an eventfd, written by
// the other threads, read empty by the server.
class WakeUp {
public:
    WakeUp() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (fd_ < 0)
            fail(std::string("cannot create an eventfd: ") + std::strerror(errno));
    }
    ~WakeUp() { close(fd_); }
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    int fd() const { return fd_; }
    void signal() const
    {
        const std::uint64_t one = 1;
        while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    void clear() const
    {
        std::uint64_t count;
        while (read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }

private:
    int fd_;
};

} // namespace

class ClipboardOwner::Server {
public:
    Server(const std::string& displayName, Options options);

    // Thread-safe: called by the owner's users.
    void offer(Picture picture);
    bool setAside(const Picture& picture);
    void putBack(Picture picture);
    void stop();
    void serveUntilTaken(const std::function<void()>& onOwned);
    // Called on the serving thread once run() has returned.
    void ended() { setHold(Hold::Ended); }

    // The serving thread's body.
    void run();

private:
    struct Content {
        Picture picture;
        xcb_timestamp_t since;
        Bytes png;
        Bytes bmp;
        // Which of png and bmp the clipboard manager has copied in full; with
        // both, it holds every target we offer.
        bool managerHasPng = false;
        bool managerHasBmp = false;
        bool managerHasCopy() const { return managerHasPng && managerHasBmp; }
    };
    void report(Event event) const
    {
        if (options_.onEvent)
            options_.onEvent(event);
    }

    // Whether the clipboard holds our picture, for serveUntilTaken.
    enum class Hold { Taking, Owned, TakenAway, Ended };
    void setHold(Hold hold, bool managerRuns = false);

    // Waits for X events, a wake-up or `until` and handles what came;
    // false once the connection has broken.
    bool pump(std::optional<Clock::time_point> until);
    void dispatchQueued();
    void handle(const xcb_generic_event_t* event);

    // Takes the latest offered picture, if any, into the content; unless
    // `announcing`, its ownership is then taken again on the schedule.
    bool absorbPending(bool announcing = false);
    // Whether pictures were offered since the thread last looked; they then
    // push the next announcement on, and wait in pending_ until it.
    bool noteArrivals();
    void takeOwnership(Picture picture);
    xcb_timestamp_t serverTime();
    void handOver();

    void serve(const xcb_selection_request_event_t& request);
    bool serveMultiple(xcb_window_t requestor, xcb_atom_t property);
    bool convert(xcb_atom_t target, xcb_window_t requestor, xcb_atom_t property);
    Bytes encoded(xcb_atom_t target);
    void sendData(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, Bytes data);
    // Whether `window` belongs to the clipboard manager's client, and noting
    // that it has copied `data` in full.
    bool ofManager(xcb_window_t window) const;
    void copiedByManager(xcb_window_t requestor, const Bytes& data);

    Options options_;
    XcbConnection connection_;
    xcb_connection_t* c_ = nullptr;
    const XcbAtoms& atoms_;
    Window window_;
    std::size_t maxDirectBytes_ = 0;

    std::optional<Content> content_;
    AnnounceSchedule announce_;
    IncrTransfers transfers_;
    bool handOverAnswered_ = false;
    xcb_window_t manager_ = XCB_NONE; // CLIPBOARD_MANAGER's owner when we last took the clipboard

    // Shared with the other threads.
    WakeUp wakeUp_;
    std::mutex mutex_;
    std::optional<Picture> pending_;
    bool arrived_ = false;     // pending_ came since the thread last looked
    bool lookingSoon_ = false; // the thread will take pending_ without a wake-up
    bool setAside_ = false;    // pending_ was let go of for a capture into its memory; the next picture comes soon
    bool setAsideStale_ = false; // another program took the clipboard since: the picture set aside stays away
    std::condition_variable setAsideEnded_;
    bool stopRequested_ = false;
    Hold hold_ = Hold::Taking;
    bool managerRuns_ = false;
    std::condition_variable holdChanged_;
};

ClipboardOwner::Server::Server(const std::string& displayName, Options options)
    : options_(std::move(options)), connection_(displayName.empty() ? nullptr : displayName.c_str(), {.atoms = true}),
      c_(connection_.get()), atoms_(connection_.atoms()),
      transfers_(c_, atoms_[XcbAtoms::Incr], options_.stalledTransferTimeout)
{
    // The largest property we write in one request; larger data goes by INCR.
    // The margin covers ChangeProperty's own header with BIG-REQUESTS.
    maxDirectBytes_ = static_cast<std::size_t>(xcb_get_maximum_request_length(c_)) * 4 - 64;

    const xcb_window_t window = xcb_generate_id(c_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, connection_.root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    window_ = Window(c_, window);
    xcb_flush(c_);
}

void ClipboardOwner::Server::offer(Picture picture)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        pending_ = std::move(picture);
        arrived_ = true;
        setAside_ = false;
        wake = !lookingSoon_;
        lookingSoon_ = true;
    }
    setAsideEnded_.notify_all();
    // Otherwise the thread looks anyway before long: a burst of captures
    // wakes it once, not once each.
    if (wake)
        wakeUp_.signal();
}

bool ClipboardOwner::Server::setAside(const Picture& picture)
{
    std::optional<Picture> released;
    const std::lock_guard lock(mutex_);
    if (setAside_ || !pending_ || !(*pending_ == picture))
        return false;
    released.swap(pending_);
    setAside_ = true;
    setAsideStale_ = false;
    return true;
}

void ClipboardOwner::Server::putBack(Picture picture)
{
    {
        const std::lock_guard lock(mutex_);
        if (!setAside_)
            return;
        setAside_ = false;
        if (!picture.isNull() && !setAsideStale_ && !pending_)
            pending_ = std::move(picture);
    }
    setAsideEnded_.notify_all();
}

void ClipboardOwner::Server::setHold(Hold hold, bool managerRuns)
{
    {
        const std::lock_guard lock(mutex_);
        // Once the thread has ended nothing changes any more.
        if (hold_ == Hold::Ended)
            return;
        hold_ = hold;
        managerRuns_ = managerRuns;
    }
    holdChanged_.notify_all();
}

void ClipboardOwner::Server::serveUntilTaken(const std::function<void()>& onOwned)
{
    std::unique_lock lock(mutex_);
    // A picture offered but not yet absorbed is not on the clipboard yet.
    holdChanged_.wait(lock, [&] { return hold_ == Hold::Ended || (hold_ != Hold::Taking && !pending_); });
    if (hold_ != Hold::Owned)
        return;
    const bool managerKeepsIt = managerRuns_;
    lock.unlock();
    if (onOwned)
        onOwned();
    if (managerKeepsIt)
        return;
    lock.lock();
    holdChanged_.wait(lock, [&] { return hold_ != Hold::Owned; });
}

void ClipboardOwner::Server::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wakeUp_.signal();
}

bool ClipboardOwner::Server::absorbPending(bool announcing)
{
    std::optional<Picture> picture;
    bool unnoted = false;
    {
        std::unique_lock lock(mutex_);
        // The picture that replaces one set aside is a capture away.
        setAsideEnded_.wait_for(lock, std::chrono::seconds(1), [&] { return !setAside_; });
        picture.swap(pending_);
        unnoted = std::exchange(arrived_, false);
    }
    if (!picture)
        return false;
    holdChanged_.notify_all(); // serveUntilTaken waits for pending_ to go
    if (!content_) {
        takeOwnership(std::move(*picture));
        return true;
    }
    // Owned already: served from now on, announced with the next ownership.
    content_ = Content{std::move(*picture), content_->since, nullptr, nullptr};
    if (!announcing && unnoted)
        announce_.pictureArrived(Clock::now());
    return true;
}

bool ClipboardOwner::Server::noteArrivals()
{
    {
        const std::lock_guard lock(mutex_);
        if (!std::exchange(arrived_, false))
            return false;
    }
    announce_.pictureArrived(Clock::now());
    return true;
}

void ClipboardOwner::Server::run()
{
    for (;;) {
        // The first picture goes on the clipboard at once. Later ones wait
        // in pending_ (a paste takes the latest from there) until their
        // announcement: the content holds on to a picture of its own, whose
        // memory the captures cannot use again, for as short a time as can
        // be, and changes which one as seldom as can be.
        if (!content_)
            absorbPending();
        else
            noteArrivals();
        bool stopping = false;
        {
            const std::lock_guard lock(mutex_);
            stopping = stopRequested_;
        }
        if (announce_.isDue(Clock::now(), stopping)) {
            noteArrivals();
            if (announce_.announceNow(Clock::now(), stopping)) {
                absorbPending(true);
                if (content_)
                    takeOwnership(content_->picture);
            }
        }
        if (stopping) {
            absorbPending(true);
            handOver();
            // The last chunk written may still be in libxcb's buffer, which
            // disconnecting drops: have the server take everything first.
            const SyncOnExit sync(c_);
            return;
        }
        {
            // Until the next announcement is due the thread promises to look
            // for pictures by itself; without one it waits to be woken.
            const std::lock_guard lock(mutex_);
            if (arrived_ || (pending_ && !content_))
                continue;
            lookingSoon_ = announce_.due().has_value();
        }
        if (!pump(announce_.due()))
            return;
    }
}

bool ClipboardOwner::Server::pump(std::optional<Clock::time_point> until)
{
    dispatchQueued();
    transfers_.dropStalled();
    xcb_flush(c_);
    if (xcb_connection_has_error(c_))
        return false;
    // Writing may have read events into libxcb's queue; poll() would not see them.
    if (XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(c_)}) {
        handle(event.get());
        return true;
    }

    std::optional<Clock::time_point> wakeAt = until;
    if (const auto stalls = transfers_.nextDeadline(); stalls && (!wakeAt || *stalls < *wakeAt))
        wakeAt = stalls;
    int timeout = -1;
    if (wakeAt) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - Clock::now());
        timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    std::array<pollfd, 2> fds{pollfd{xcb_get_file_descriptor(c_), POLLIN, 0},
                              pollfd{wakeUp_.fd(), POLLIN, 0}};
    if (poll(fds.data(), fds.size(), timeout) > 0 && (fds[1].revents & POLLIN))
        wakeUp_.clear();
    dispatchQueued();
    return !xcb_connection_has_error(c_);
}

void ClipboardOwner::Server::dispatchQueued()
{
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c_)})
        handle(event.get());
}

void ClipboardOwner::Server::handle(const xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    case 0: {
        // An error for a request without a reply: most likely a requestor's
        // window that went away mid-transfer.
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        if (error->error_code == XCB_WINDOW)
            transfers_.dropOn(error->resource_id);
        break;
    }
    case XCB_SELECTION_REQUEST:
        serve(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
        break;
    case XCB_SELECTION_CLEAR: {
        const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        // A clear older than our latest ownership belongs to an earlier one.
        if (clear->selection == atoms_[XcbAtoms::Clipboard] && content_ && clear->time >= content_->since) {
            content_.reset();
            announce_.cancel();
            {
                // A picture waiting since before the last look is older than
                // what the other program put there; one offered since may be
                // newer, and takes the clipboard back.
                const std::lock_guard lock(mutex_);
                if (!arrived_) {
                    pending_.reset();
                    setAsideStale_ = true;
                }
            }
            holdChanged_.notify_all();
            report(Event::Dropped);
            setHold(Hold::TakenAway);
        }
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->state == XCB_PROPERTY_DELETE)
            copiedByManager(notify->window, transfers_.continueOn(notify->window, notify->atom));
        break;
    }
    case XCB_DESTROY_NOTIFY:
        transfers_.dropOn(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        break;
    case XCB_SELECTION_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (notify->selection == atoms_[XcbAtoms::ClipboardManager] && notify->target == atoms_[XcbAtoms::SaveTargets])
            handOverAnswered_ = true;
        break;
    }
    default:
        break;
    }
}

xcb_timestamp_t ClipboardOwner::Server::serverTime()
{
    // A zero-length append changes nothing but brings a PropertyNotify that
    // carries the server's time (ICCCM 2.1: never take a selection at CurrentTime).
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_.get(), atoms_[XcbAtoms::OwnProperty],
                        XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(c_);
    for (;;) {
        XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(c_)};
        if (!event)
            return XCB_CURRENT_TIME;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify->window == window_.get() &&
            notify->atom == atoms_[XcbAtoms::OwnProperty])
            return notify->time;
        handle(event.get());
    }
}

void ClipboardOwner::Server::takeOwnership(Picture picture)
{
    const xcb_timestamp_t time = serverTime();
    if (time == XCB_CURRENT_TIME)
        return; // the connection broke; run() ends on its next round
    xcb_set_selection_owner(c_, window_.get(), atoms_[XcbAtoms::Clipboard], time);
    const auto ownerCookie = xcb_get_selection_owner(c_, atoms_[XcbAtoms::Clipboard]);
    const auto managerCookie = xcb_get_selection_owner(c_, atoms_[XcbAtoms::ClipboardManager]);
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(c_, ownerCookie, nullptr));
    XcbReply<xcb_get_selection_owner_reply_t> manager(xcb_get_selection_owner_reply(c_, managerCookie, nullptr));
    manager_ = manager ? manager->owner : XCB_NONE;
    if (owner && owner->owner == window_.get()) {
        content_ = Content{std::move(picture), time, nullptr, nullptr};
        report(Event::Owned);
        setHold(Hold::Owned, manager_ != XCB_NONE);
    } else {
        content_.reset();
        report(Event::OwnershipLost);
        setHold(Hold::TakenAway);
    }
}

bool ClipboardOwner::Server::ofManager(xcb_window_t window) const
{
    // The server gives each client its own range of ids: the bits outside
    // the mask tell the client.
    const std::uint32_t clientBits = ~xcb_get_setup(c_)->resource_id_mask;
    return manager_ != XCB_NONE && (window & clientBits) == (manager_ & clientBits);
}

void ClipboardOwner::Server::copiedByManager(xcb_window_t requestor, const Bytes& data)
{
    // Data of a picture that has been replaced meanwhile matches neither.
    if (!data || !content_ || content_->managerHasCopy() || !ofManager(requestor))
        return;
    content_->managerHasPng |= data == content_->png;
    content_->managerHasBmp |= data == content_->bmp;
    if (content_->managerHasCopy())
        report(Event::ManagerHasCopy);
}

void ClipboardOwner::Server::handOver()
{
    if (!content_ || content_->managerHasCopy())
        return;
    XcbReply<xcb_get_selection_owner_reply_t> manager(xcb_get_selection_owner_reply(
        c_, xcb_get_selection_owner(c_, atoms_[XcbAtoms::ClipboardManager]), nullptr));
    if (!manager || manager->owner == XCB_NONE)
        return;
    // Made before the clock starts: encoding a large picture takes a while,
    // and managers that copy by themselves take both.
    encoded(atoms_[XcbAtoms::ImagePng]);
    encoded(atoms_[XcbAtoms::ImageBmp]);

    // Ask the manager to keep the PNG only: it is what image programs paste,
    // and the BMP would be four times the data.
    const xcb_atom_t keep = atoms_[XcbAtoms::ImagePng];
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_.get(), atoms_[XcbAtoms::OwnProperty], XCB_ATOM_ATOM,
                        32, 1, &keep);
    xcb_convert_selection(c_, window_.get(), atoms_[XcbAtoms::ClipboardManager], atoms_[XcbAtoms::SaveTargets],
                          atoms_[XcbAtoms::OwnProperty], content_->since);
    handOverAnswered_ = false;
    const auto deadline = Clock::now() + options_.handOverTimeout;
    // A manager that copies every target and never answers (xfce4-clipman)
    // has the picture safe once it has copied them all.
    const auto safe = [this] { return handOverAnswered_ || (content_ && content_->managerHasCopy()); };
    while (!safe() && Clock::now() < deadline)
        if (!pump(deadline))
            break;
    if (!handOverAnswered_ && safe()) {
        // It has read every byte but has not said so; it may still be
        // storing what it read, and keeps only what it has stored when we go.
        const auto settled = std::min(deadline, Clock::now() + managerSettleTime);
        while (Clock::now() < settled && pump(settled)) {
        }
    }
    report(safe() ? Event::HandedOver : Event::HandOverTimedOut);
}

void ClipboardOwner::Server::serve(const xcb_selection_request_event_t& request)
{
    // Obsolete clients pass no property; ICCCM says to use the target's name.
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    bool served = false;
    absorbPending(); // a paste gets the latest capture, announced or not
    const bool current = content_ && request.selection == atoms_[XcbAtoms::Clipboard] &&
                         (request.time == XCB_CURRENT_TIME || request.time >= content_->since);
    if (current) {
        if (request.target == atoms_[XcbAtoms::Multiple])
            served = request.property != XCB_NONE && serveMultiple(request.requestor, property);
        else
            served = convert(request.target, request.requestor, property);
    }

    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = served ? property : XCB_NONE;
    xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
}

bool ClipboardOwner::Server::serveMultiple(xcb_window_t requestor, xcb_atom_t property)
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x10000), nullptr));
    if (!reply || reply->format != 32 ||
        (reply->type != atoms_[XcbAtoms::AtomPair] && reply->type != XCB_ATOM_ATOM))
        return false;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    std::vector<xcb_atom_t> pairs(values, values + xcb_get_property_value_length(reply.get()) / 4);
    pairs.resize(pairs.size() / 2 * 2);

    bool refusedAny = false;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const xcb_atom_t target = pairs[i];
        const xcb_atom_t into = pairs[i + 1];
        if (into == XCB_NONE || target == atoms_[XcbAtoms::Multiple] || !convert(target, requestor, into)) {
            pairs[i + 1] = XCB_NONE;
            refusedAny = true;
        }
    }
    // ICCCM 2.6.2: a conversion that failed is marked by None in its pair.
    if (refusedAny)
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, reply->type, 32,
                            static_cast<std::uint32_t>(pairs.size()), pairs.data());
    return true;
}

bool ClipboardOwner::Server::convert(xcb_atom_t target, xcb_window_t requestor, xcb_atom_t property)
{
    if (target == atoms_[XcbAtoms::Targets]) {
        const std::array<xcb_atom_t, 5> targets{atoms_[XcbAtoms::Targets], atoms_[XcbAtoms::Timestamp], atoms_[XcbAtoms::Multiple],
                                                atoms_[XcbAtoms::ImagePng], atoms_[XcbAtoms::ImageBmp]};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                            targets.size(), targets.data());
        return true;
    }
    if (target == atoms_[XcbAtoms::Timestamp]) {
        const std::uint32_t since = content_->since;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &since);
        return true;
    }
    if (target == atoms_[XcbAtoms::ImagePng] || target == atoms_[XcbAtoms::ImageBmp]) {
        Bytes data = encoded(target);
        if (!data)
            return false;
        sendData(requestor, property, target, std::move(data));
        return true;
    }
    return false;
}

Bytes ClipboardOwner::Server::encoded(xcb_atom_t target)
{
    const bool png = target == atoms_[XcbAtoms::ImagePng];
    Bytes& cached = png ? content_->png : content_->bmp;
    if (!cached) {
        // A picture that cannot be encoded is refused to the requestor; the
        // serving thread goes on.
        try {
            cached = std::make_shared<const std::vector<std::uint8_t>>(
                png ? content_->picture.encodePng() : content_->picture.encodeBmp());
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return cached;
}

void ClipboardOwner::Server::sendData(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, Bytes data)
{
    if (data->size() <= maxDirectBytes_) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                            static_cast<std::uint32_t>(data->size()), data->data());
        // The manager has the data once it has read it (and deleted the
        // property, as ICCCM asks): only then is it sure to keep it.
        if (ofManager(requestor))
            transfers_.awaitRead(requestor, property, std::move(data));
        return;
    }
    transfers_.start(requestor, property, type, std::move(data));
}

ClipboardOwner::ClipboardOwner(const std::string& displayName)
    : ClipboardOwner(displayName, Options{})
{
}

namespace {

std::unique_ptr<ClipboardOwner::Server> startServer(const std::string& displayName, ClipboardOwner::Options options)
{
    try {
        return std::make_unique<ClipboardOwner::Server>(displayName, std::move(options));
    } catch (const CaptureFailure& failure) {
        throw CaptureFailure(std::string("the clipboard: ") + failure.what());
    }
}

} // namespace

ClipboardOwner::ClipboardOwner(const std::string& displayName, Options options)
    : server_(startServer(displayName, std::move(options))),
      thread_(startLibraryThread("tessagrab-clip", [server = server_.get()] {
          server->run();
          server->ended();
      }))
{
}

ClipboardOwner::~ClipboardOwner()
{
    server_->stop();
    thread_.join();
}

void ClipboardOwner::offer(Picture picture)
{
    server_->offer(std::move(picture));
}

bool ClipboardOwner::setAside(const Picture& picture)
{
    return server_->setAside(picture);
}

void ClipboardOwner::putBack(Picture picture)
{
    server_->putBack(std::move(picture));
}

void ClipboardOwner::serveUntilTaken(const std::function<void()>& onOwned)
{
    server_->serveUntilTaken(onOwned);
}

} // namespace tessagrab
