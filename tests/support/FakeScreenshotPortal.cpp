/*
 * Plays the portal's Screenshot interface on a given bus. The constructor sets up the connection
 * on the caller's thread and then leaves it to serve(), which runs on its own thread and
 * dispatches calls through the table to answer(). The test reads requests_ and interactive_ while
 * that thread writes them, hence the atomics. A byte in the wake pipe ends the thread before the
 * destructor closes the connection.
 */
#include "FakeScreenshotPortal.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace tessagrab::testing {

namespace {

int screenshot(sd_bus_message* message, void* data, sd_bus_error*)
{
    // `data` is the object pointer registered together with the table.
    return static_cast<FakeScreenshotPortal*>(data)->answer(message);
}

int version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "u", 2u);
}

const sd_bus_vtable table[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Screenshot", "sa{sv}", "o", screenshot, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("version", "u", version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

} // namespace

FakeScreenshotPortal::FakeScreenshotPortal(const std::string& busAddress, std::uint32_t code, std::string uri)
    : code_(code), uri_(std::move(uri))
{
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, busAddress.c_str()) < 0
        || sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
        throw std::runtime_error("the fake portal cannot reach the bus " + busAddress);
    // The object is added before the name is requested, so a client that finds the name finds the
    // object too.
    if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Screenshot",
                                 table, this) < 0
        || sd_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0) < 0)
        throw std::runtime_error("the fake portal cannot take the portal's name");
    if (pipe(wake_) != 0)
        throw std::runtime_error("pipe");
    // An sd_bus connection must not be used from two threads at once, so the thread starts only
    // after the setup is finished.
    thread_ = std::thread([this] { serve(); });
}

FakeScreenshotPortal::~FakeScreenshotPortal()
{
    [[maybe_unused]] const ssize_t written = write(wake_[1], "x", 1);
    // The thread uses both the pipe and the bus, so they are closed only after it has ended.
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
    sd_bus_flush_close_unref(bus_);
}

void FakeScreenshotPortal::serve()
{
    for (;;) {
        // Messages already read into the connection's queue do not make its descriptor readable,
        // so they are all processed before polling.
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                         {wake_[0], POLLIN, 0}};
        poll(fds, 2, 100);
        if (fds[1].revents)
            return;
    }
}

int FakeScreenshotPortal::answer(void* data)
{
    auto* message = static_cast<sd_bus_message*>(data);
    ++requests_;
    const char* parent = nullptr;
    sd_bus_message_read(message, "s", &parent);
    std::string token = "t";
    sd_bus_message_enter_container(message, 'a', "{sv}");
    // Returns 0 at the end of the array. Each value has to be read or skipped, because an entry
    // can be left only at its end.
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(message, "s", &key);
        if (key && std::strcmp(key, "handle_token") == 0) {
            const char* value = nullptr;
            sd_bus_message_read(message, "v", "s", &value);
            token = value;
        } else if (key && std::strcmp(key, "interactive") == 0) {
            // sd-bus stores a D-Bus boolean in an int; a bool here would be overwritten past its
            // end.
            int value = 0;
            sd_bus_message_read(message, "v", "b", &value);
            interactive_ = value != 0;
        } else {
            sd_bus_message_skip(message, "v");
        }
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);

    // The request path is built from the caller's unique name without its colon and with dots
    // replaced: sender ":1.42" and token "abc" give ".../request/1_42/abc". A client can thus work
    // it out and listen for the signal before it calls.
    std::string sender = sd_bus_message_get_sender(message) + 1;
    for (char& c : sender)
        if (c == '.')
            c = '_';
    const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    // The reply only names the request; the outcome follows as a Response signal from that path.
    sd_bus_reply_method_return(message, "o", path.c_str());

    sd_bus_message* signal = nullptr;
    sd_bus_message_new_signal(bus_, &signal, path.c_str(), "org.freedesktop.portal.Request", "Response");
    sd_bus_message_append(signal, "u", code_);
    if (uri_.empty())
        sd_bus_message_append(signal, "a{sv}", 0);
    else
        sd_bus_message_append(signal, "a{sv}", 1, "uri", "s", uri_.c_str());
    sd_bus_send(bus_, signal, nullptr);
    sd_bus_message_unref(signal);
    // A positive result tells sd-bus that the call has been dealt with, the reply having been sent
    // above.
    return 1;
}

} // namespace tessagrab::testing
