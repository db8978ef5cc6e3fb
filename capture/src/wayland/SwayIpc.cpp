/*
 * Asks sway over its IPC socket for the window tree and works out where the focused window lies.
 * The environment supplies the socket's path; each question then opens a connection of its own,
 * sends one framed message and reads one framed answer. The answer is parsed as JSON and searched
 * for the focused window, whose rectangles are turned into one for the content and one for the
 * whole window. Failures after the socket is found are reported as CaptureFailure.
 */
#include "wayland/SwayIpc.h"

#include "core/CaptureFailure.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessagrab {

namespace {

// An array without a closing zero, so that sizeof gives the 6 bytes sent.
constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t getTree = 4;

// Closes the socket on each way out of the scope, exceptions included.
struct SocketCloser {
    int fd;
    ~SocketCloser() { close(fd); }
};

// A stream socket may take only part of the data, so this loops until all is sent; a size of 0
// sends nothing. MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE that
// would end the process.
void sendAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throw CaptureFailure(std::string("sway's IPC socket broke: ") + std::strerror(errno));
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// One answer may arrive in several pieces. A return of 0 means the peer closed the connection,
// which counts as failure while bytes are still due.
void receiveAll(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw CaptureFailure("sway's IPC socket closed before its answer was complete");
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

Rect rectOf(const nlohmann::json& rect)
{
    return {rect.at("x").get<std::int64_t>(), rect.at("y").get<std::int64_t>(), rect.at("width").get<std::int64_t>(),
            rect.at("height").get<std::int64_t>()};
}

// Searches depth first, tiled children before floating ones. A focused node without a pid does not
// count, and the search goes on below it. The result points into the tree passed in and is valid
// only as long as that tree.
const nlohmann::json* findFocused(const nlohmann::json& node)
{
    if (node.value("focused", false) && node.contains("pid"))
        return &node;
    for (const char* children : {"nodes", "floating_nodes"})
        if (node.contains(children))
            for (const auto& child : node[children])
                if (const auto* found = findFocused(child))
                    return found;
    return nullptr;
}

} // namespace

// Gives nothing when the variable is unset or empty or its path is not a socket. No connection is
// tried here, so a socket nobody listens on shows up only when a question is asked.
std::optional<SwayIpc> SwayIpc::fromEnvironment()
{
    const char* path = std::getenv("SWAYSOCK");
    struct stat status{};
    if (!path || !*path || stat(path, &status) != 0 || !S_ISSOCK(status.st_mode))
        return std::nullopt;
    return SwayIpc(path);
}

std::string SwayIpc::ask(std::uint32_t type, const std::string& payload) const
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw CaptureFailure(std::string("cannot make a socket for sway's IPC: ") + std::strerror(errno));
    SocketCloser closer{fd};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the field is refused too, since the copy below includes the closing zero.
    if (path_.size() >= sizeof address.sun_path)
        throw CaptureFailure("sway's IPC socket path is too long: " + path_);
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw CaptureFailure("sway does not answer on its IPC socket " + path_ + ": " + std::strerror(errno));

    // The header is 14 bytes: the magic, the payload's length at offset 6 and the message type at
    // offset 10, both numbers in the machine's own byte order. The answer's header has the same
    // layout and reuses this array.
    char header[sizeof magic + 8];
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::memcpy(header, magic, sizeof magic);
    std::memcpy(header + sizeof magic, &length, 4);
    std::memcpy(header + sizeof magic + 4, &type, 4);
    sendAll(fd, header, sizeof header);
    sendAll(fd, payload.data(), payload.size());

    receiveAll(fd, header, sizeof header);
    if (std::memcmp(header, magic, sizeof magic) != 0)
        throw CaptureFailure("what answers on " + path_ + " does not speak sway's IPC");
    std::uint32_t answerLength = 0;
    std::memcpy(&answerLength, header + sizeof magic, 4);
    std::string answer(answerLength, '\0');
    receiveAll(fd, answer.data(), answer.size());
    return answer;
}

FocusedWindow SwayIpc::focusedWindow() const
{
    // The last argument makes bad JSON come back as a discarded value instead of an exception.
    const auto tree = nlohmann::json::parse(ask(getTree, ""), nullptr, false);
    if (tree.is_discarded())
        throw CaptureFailure("sway's IPC answered its window tree with something that is not JSON");
    const nlohmann::json* focused = findFocused(tree);
    if (!focused)
        throw CaptureFailure("no window has the focus (sway's window tree names none)");
    try {
        FocusedWindow window;
        const Rect rect = rectOf(focused->at("rect"));
        const Rect inside = rectOf(focused->at("window_rect"));
        const Rect title = rectOf(focused->at("deco_rect"));
        // The inner rectangle is relative to the window's. With rect at (100, 130) sized 800 x
        // 570, window_rect at (2, 0) and a title 24 high, the content starts at (102, 130) and the
        // outer rectangle at (100, 106), 594 high.
        window.content = {rect.x + inside.x, rect.y + inside.y, inside.width, inside.height};
        // sway's rect leaves out the title bar, which sits right above it.
        window.outer = {rect.x, rect.y - title.height, rect.width, rect.height + title.height};
        // A missing or null name is no error; the window's name then stays as it was constructed.
        if (const auto name = focused->find("name"); name != focused->end() && name->is_string())
            window.name = name->get<std::string>();
        return window;
    } catch (const nlohmann::json::exception& error) {
        throw CaptureFailure(std::string("sway's window tree lacks what this program reads: ") + error.what());
    }
}

} // namespace tessagrab
