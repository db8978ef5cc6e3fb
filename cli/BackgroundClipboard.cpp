#include "BackgroundClipboard.h"

#include <tessagrab/Capturer.h>
#include <tessagrab/ClipboardOffer.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tessagrab::cli {

namespace {

void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the parent is gone: nobody to tell
        done += static_cast<std::size_t>(n);
    }
}

// In the child: its own connection, the offer, and the word to the parent,
// an empty line once the clipboard is ours or the reason why not.
void serve(const Picture& picture, int report)
{
    try {
        const Capturer capturer = Capturer::open();
        ClipboardOffer offer(capturer);
        offer.put(picture);
        bool owned = false;
        offer.serveUntilTaken([&] {
            owned = true;
            writeAll(report, "\n");
            ::close(report);
        });
        if (!owned)
            writeAll(report, "another program took the clipboard at once\n");
        // Going out of scope hands the picture to a clipboard manager.
    } catch (const std::exception& error) {
        writeAll(report, std::string(error.what()) + "\n");
    }
}

// A detached life: no terminal, and nothing held open that a caller waits on
// (a pipe from standard output, a test's stderr).
void detach()
{
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::dup2(null, fd);
        ::close(null);
    }
}

} // namespace

void serveClipboardInBackground(const Picture& picture)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("clipboard: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        throw std::runtime_error(std::string("clipboard: ") + std::strerror(error));
    }
    if (child == 0) {
        ::close(channel[0]);
        detach();
        serve(picture, channel[1]);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
        if (answer.find('\n') != std::string::npos)
            break;
    }
    ::close(channel[0]);
    if (answer == "\n")
        return;
    if (answer.empty())
        throw std::runtime_error("clipboard: the process serving it ended before it took the clipboard");
    answer.resize(answer.find('\n') == std::string::npos ? answer.size() : answer.find('\n'));
    throw std::runtime_error(answer);
}

} // namespace tessagrab::cli
