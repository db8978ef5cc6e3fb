/*
 * Takes a screenshot through the desktop portal over the session bus. The constructor connects and
 * checks that the portal offers screenshots; take() then subscribes to the answer, sends the
 * request and runs the bus until onResponse has filled a Response or the deadline passes. The
 * answer names a file by URI, which is turned into a path, decoded, and deleted afterwards if it
 * lies in a temporary folder. Failures leave as CaptureFailure, while a cancelled interactive
 * capture gives no picture.
 */
#include "wayland/PortalScreenshot.h"

#include "core/CaptureFailure.h"
#include "wayland/PictureDecoding.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <random>
#include <string>
#include <unistd.h>

namespace tessagrab {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* screenshotInterface = "org.freedesktop.portal.Screenshot";
// The portal asks nothing in a non-interactive capture; the user may take
// longer in the desktop's own marking tool.
constexpr auto plainTimeout = std::chrono::seconds(30);
constexpr auto interactiveTimeout = std::chrono::minutes(10);

// The three holders release their sd-bus object on every way out of a function, exceptions
// included. The release functions accept an empty holder, so one can be declared before the call
// that fills it.
struct MessageHolder {
    sd_bus_message* message = nullptr;
    ~MessageHolder() { sd_bus_message_unref(message); }
};
struct ErrorHolder {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~ErrorHolder() { sd_bus_error_free(&error); }
};
struct SlotHolder {
    sd_bus_slot* slot = nullptr;
    ~SlotHolder() { sd_bus_slot_unref(slot); }
};

// Takes an errno value of either sign, as sd-bus returns them negated: -13 and 13 give the same
// text.
std::string failure(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error < 0 ? -error : error);
}

// What the portal answers on the request object.
struct Response {
    bool received = false;
    // Any code but 0 and 1 counts as failure, so an answer whose code cannot be read is reported
    // as one.
    std::uint32_t code = 2;
    std::string uri;
};

// Called from sd_bus_process with take()'s Response as `data`. It marks the answer as received
// before parsing, so that a malformed one still ends the wait.
int onResponse(sd_bus_message* message, void* data, sd_bus_error*)
{
    auto& response = *static_cast<Response*>(data);
    response.received = true;
    if (sd_bus_message_read(message, "u", &response.code) < 0)
        return 0;
    if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
        return 0;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(message, "s", &key);
        if (key && std::strcmp(key, "uri") == 0) {
            const char* uri = nullptr;
            if (sd_bus_message_read(message, "v", "s", &uri) >= 0 && uri)
                response.uri = uri;
        } else {
            // The value has to be consumed even when its key is of no interest, or the entry could
            // not be left for the next one.
            sd_bus_message_skip(message, "v");
        }
        sd_bus_message_exit_container(message);
    }
    return 0;
}

// "file:///tmp/a%20b.png" as a path.
std::string pathOfUri(const std::string& uri)
{
    const std::string scheme = "file://";
    if (uri.rfind(scheme, 0) != 0)
        throw CaptureFailure("the portal named its picture by a URI that is not a local file: " + uri);
    std::string path;
    for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
        // For "%20" the two digits give 32, a space, and i moves past them. A '%' with fewer than
        // two characters after it is copied as it stands.
        if (uri[i] == '%' && i + 2 < uri.size()) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

// The random number keeps the request paths of separate captures apart.
std::string handleToken()
{
    std::random_device random;
    return "tessagrab" + std::to_string(random());
}

// The sender's unique name as the request path's part: ":1.42" -> "1_42".
std::string senderPart(sd_bus* bus)
{
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus, &unique) < 0 || !unique)
        throw CaptureFailure("the session bus gave this program no name");
    // Skips the leading ':' of the unique name.
    std::string part(unique + 1);
    for (char& c : part)
        if (c == '.')
            c = '_';
    return part;
}

} // namespace

// Compares paths as text, without following symbolic links. Against "/tmp", "/tmp/a.png" gives
// "a.png" and counts; "/home/a.png" gives "../home/a.png" and does not, nor does "/tmp" itself,
// which gives ".". Normalizing first makes "/tmp/../home/a.png" count as "/home/a.png".
bool liesInTemporaryFolder(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path file = fs::path(path).lexically_normal();
    std::vector<fs::path> folders{"/tmp", "/var/tmp"};
    for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR"})
        if (const char* value = std::getenv(variable); value && *value)
            folders.emplace_back(value);
    for (const auto& folder : folders) {
        const fs::path normal = folder.lexically_normal();
        const auto relative = file.lexically_relative(normal);
        if (!relative.empty() && *relative.begin() != ".." && relative != ".")
            return true;
    }
    return false;
}

PortalScreenshot::PortalScreenshot()
{
    const int opened = sd_bus_open_user(&bus_);
    if (opened < 0)
        throw CaptureFailure(failure("no session bus to reach the desktop portal on", opened));
    // Asking for the interface's version both wakes the portal (bus
    // activation) and tells whether it has Screenshot at all.
    ErrorHolder error;
    std::uint32_t version = 0;
    const int asked = sd_bus_get_property_trivial(bus_, portalName, portalPath, screenshotInterface, "version",
                                                  &error.error, 'u', &version);
    if (asked < 0) {
        // The destructor does not run when the constructor throws, so the connection is closed
        // here.
        sd_bus_flush_close_unref(bus_);
        throw CaptureFailure(std::string("no desktop portal with Screenshot on the session bus (")
                             + (error.error.message ? error.error.message : std::strerror(-asked)) + ")");
    }
}

PortalScreenshot::~PortalScreenshot()
{
    sd_bus_flush_close_unref(bus_);
}

// The descriptor stays the connection's own; a caller may poll it but must not close it.
int PortalScreenshot::fd() const
{
    return sd_bus_get_fd(bus_);
}

std::optional<Picture> PortalScreenshot::take(bool interactive)
{
    const std::string token = handleToken();
    // The portal builds the request's path from the sender and the token, so it is known before
    // the call: ":1.42" with token "tessagrab7" gives ".../request/1_42/tessagrab7".
    const std::string requestPath = "/org/freedesktop/portal/desktop/request/" + senderPart(bus_) + "/" + token;

    // Listening before asking: the answer may come before the call returns.
    Response response;
    // Declared after `response`, so it is destroyed first and the callback cannot be left with a
    // pointer to a dead object.
    SlotHolder subscription;
    const std::string match = "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='"
                              + requestPath + "'";
    int result = sd_bus_add_match(bus_, &subscription.slot, match.c_str(), &onResponse, &response);
    if (result < 0)
        throw CaptureFailure(failure("cannot listen to the desktop portal", result));

    MessageHolder call;
    result = sd_bus_message_new_method_call(bus_, &call.message, portalName, portalPath, screenshotInterface,
                                            "Screenshot");
    if (result >= 0)
        result = sd_bus_message_append(call.message, "s", "");
    // The 2 is the number of entries; each follows as key, variant type and value.
    if (result >= 0)
        result = sd_bus_message_append(call.message, "a{sv}", 2, "handle_token", "s", token.c_str(), "interactive",
                                       "b", interactive ? 1 : 0);
    if (result < 0)
        throw CaptureFailure(failure("cannot ask the desktop portal for a screenshot", result));
    ErrorHolder error;
    MessageHolder reply;
    // This reply only confirms the request; the result comes as the Response signal. A signal that
    // arrives during the call is queued, and the loop below dispatches it.
    result = sd_bus_call(bus_, call.message, 0, &error.error, &reply.message);
    if (result < 0)
        throw CaptureFailure(std::string("the desktop portal refused the screenshot: ")
                             + (error.error.message ? error.error.message : std::strerror(-result)));

    const auto deadline = std::chrono::steady_clock::now() + (interactive ? interactiveTimeout : plainTimeout);
    while (!response.received) {
        // A positive result means something was handled and more may be queued, so the loop waits
        // on the bus only once the queue is drained.
        result = sd_bus_process(bus_, nullptr);
        if (result < 0)
            throw CaptureFailure(failure("the session bus broke while the portal took the screenshot", result));
        if (result > 0)
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw CaptureFailure("the desktop portal did not answer the screenshot in time");
        // The wait is limited to the time left. If it runs out, the next round finds nothing to
        // process and reports the timeout.
        result = sd_bus_wait(bus_, static_cast<std::uint64_t>(left.count()));
        if (result < 0)
            throw CaptureFailure(failure("the session bus broke while the portal took the screenshot", result));
    }

    // Code 1 means cancelled, a normal outcome only where the user was asked.
    if (response.code == 1) {
        if (interactive)
            return std::nullopt;
        throw CaptureFailure("the desktop portal's screenshot was cancelled");
    }
    if (response.code != 0)
        throw CaptureFailure("the desktop portal could not take the screenshot");
    if (response.uri.empty())
        throw CaptureFailure("the desktop portal took the screenshot but named no file");

    const std::string path = pathOfUri(response.uri);
    // Deletes the file once decodePngFile has returned its picture or thrown. A file the portal
    // saved elsewhere, such as in the user's own folders, is left in place.
    struct Removal {
        const std::string& path;
        ~Removal()
        {
            if (liesInTemporaryFolder(path))
                unlink(path.c_str());
        }
    } removal{path};
    return decodePngFile(path);
}

} // namespace tessagrab
