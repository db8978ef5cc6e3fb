// tessagrab: takes a screenshot for a script or a keyboard shortcut, in the
// manner of scrot and maim, with the tessagrab library.
#include "BackgroundClipboard.h"
#include "Capture.h"
#include "CommandLine.h"
#include "OutputFile.h"

#include <tessagrab/Capturer.h>
#include <tessagrab/ShutterSound.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

using namespace tessagrab;
using namespace tessagrab::cli;

namespace {

constexpr int failed = 1;
constexpr int usageError = 2;

// One line on stderr, and the status that says it failed.
int fail(const std::string& message)
{
    std::fprintf(stderr, "tessagrab: %s\n", message.c_str());
    return failed;
}

int run(const Invocation& invocation)
{
    std::optional<Picture> picture;
    {
        const Capturer capturer = Capturer::open();
        if (invocation.action == Invocation::Action::ListMonitors) {
            std::fputs(monitorList(capturer.monitors()).c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
        }
        // Made before the wait, so that the sound follows the capture at
        // once; it plays while the file is written.
        std::optional<ShutterSound> sound;
        if (invocation.sound)
            sound.emplace(capturer);
        picture = capture(capturer, invocation);
        if (!picture)
            return fail("cancelled");
        if (sound)
            sound->play();

        const FileFormat format = invocation.format.value_or(FileFormat::Png);
        if (invocation.file)
            writePicture(*picture, format, *invocation.file);
        else if (!invocation.clipboard)
            writePictureToNewFile(*picture, format,
                                  defaultFileName(std::chrono::system_clock::now(), picture->width(),
                                                  picture->height(), format));
        // The clipboard's own process must share neither this connection
        // nor the picture's memory with it.
        if (invocation.clipboard)
            picture = Picture::copyOf(picture->width(), picture->height(), picture->stride(), picture->pixels(),
                                      picture->format());
    }
    // The sound's thread and the connection are gone: safe to fork.
    if (invocation.clipboard)
        serveClipboardInBackground(*picture);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    Invocation invocation;
    try {
        invocation = parseCommandLine(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "tessagrab: %s\n", error.what());
        return usageError;
    }
    if (invocation.action == Invocation::Action::Help) {
        std::fputs(usageText("tessagrab").c_str(), stdout);
        return 0;
    }
    if (invocation.action == Invocation::Action::Version) {
        std::printf("tessagrab %s\n", tessagrab::version().c_str());
        return 0;
    }
    // A reader that goes away is a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return run(invocation);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
