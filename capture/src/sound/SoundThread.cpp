#include "sound/SoundThread.h"

#include "core/LibraryThread.h"

#include <canberra.h>
#include <dlfcn.h>

#include <memory>
#include <optional>

namespace tessagrab {

namespace {

// ALSA, which canberra plays through, prints its complaints (no sound card,
// no such device) straight to stderr. Its error hook is the only way to keep
// them off the user's terminal; ALSA is reached through dlopen because it is
// canberra's business whether it is there at all.
//
// The hook is the whole process's: the handler found is put back when the
// player goes, unless someone else has set another one meanwhile. Where the
// handler cannot be read (no snd_lib_error), it is left alone.
class QuietAlsa {
public:
    QuietAlsa() : library_(dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL))
    {
        if (!library_)
            return;
        setHandler_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
        current_ = static_cast<Handler*>(dlsym(library_, "snd_lib_error"));
        if (!setHandler_ || !current_)
            return;
        previous_ = *current_;
        setHandler_(&ignore);
    }
    ~QuietAlsa()
    {
        if (setHandler_ && current_ && *current_ == &ignore)
            setHandler_(previous_);
        if (library_)
            dlclose(library_);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    static void ignore(const char*, int, const char*, int, const char*, ...) {}

    void* library_;
    SetHandler setHandler_ = nullptr;
    Handler* current_ = nullptr;
    Handler previous_ = nullptr;
};

struct ContextDestroyer {
    void operator()(ca_context* context) const { ca_context_destroy(context); }
};

// Lives on the sound's thread: the canberra context, and the bell.
class CanberraPlayer {
public:
    explicit CanberraPlayer(Bell& bell) : bell_(bell)
    {
        ca_context* context = nullptr;
        if (ca_context_create(&context) == CA_SUCCESS) {
            context_.reset(context);
            ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Tessagrab", nullptr);
        }
    }

    void play()
    {
        // ca_context_play returns once the sound has started (or failed to).
        // Where it failed it will most likely fail again, after opening the
        // sound card and reading the theme once more: ask again only later.
        const auto now = std::chrono::steady_clock::now();
        if (context_ && (!failedAt_ || now - *failedAt_ > retryCanberraAfter)) {
            if (ca_context_play(context_.get(), 0, CA_PROP_EVENT_ID, "screen-capture", CA_PROP_EVENT_DESCRIPTION,
                                "Screen captured", nullptr) == CA_SUCCESS) {
                failedAt_.reset();
                return;
            }
            failedAt_ = now;
        }
        bell_.ring();
    }

private:
    static constexpr std::chrono::seconds retryCanberraAfter{30};

    Bell& bell_;
    QuietAlsa quietAlsa_;
    std::unique_ptr<ca_context, ContextDestroyer> context_;
    std::optional<std::chrono::steady_clock::time_point> failedAt_;
};

} // namespace

SoundThread::SoundThread(std::unique_ptr<Bell> bell, std::chrono::milliseconds minimumInterval)
    : bell_(std::move(bell)), minimumInterval_(minimumInterval),
      thread_(startLibraryThread("tessagrab-sound", [this] { run(); }))
{
}

SoundThread::~SoundThread()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SoundThread::play()
{
    {
        const auto now = std::chrono::steady_clock::now();
        const std::lock_guard lock(mutex_);
        if (lastStart_ && now - *lastStart_ < minimumInterval_)
            return;
        lastStart_ = now;
        requested_ = true;
    }
    wake_.notify_one();
}

void SoundThread::run()
{
    // Made here, lazily: opening canberra and its sound card takes tens of
    // milliseconds, which the first capture should not pay.
    std::unique_ptr<CanberraPlayer> player;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return requested_ || stopping_; });
            // A sound asked for before the end is still played: a program
            // that captures once and exits (the command-line tool) would
            // otherwise never be heard.
            if (!requested_)
                return;
            requested_ = false;
        }
        if (!player)
            player = std::make_unique<CanberraPlayer>(*bell_);
        player->play();
    }
}

} // namespace tessagrab
