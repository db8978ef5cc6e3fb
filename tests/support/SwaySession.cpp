/*
 * Runs a headless sway as the user nobody in a folder of its own and gives tests what they need to
 * reach it. The constructor lays out the folder, writes the config, starts sway and returns only
 * after waitUntilReady() has found the sockets and seen the background on screen. With XWayland
 * on, publishDisplay() also links its socket to a display number of the machine. pid_ is both
 * sway's pid and its process group, which kill() relies on to stop the helpers too. The set-up
 * needs root, as it changes owners, mounts and user ids.
 */
#include "SwaySession.h"

#include "ChildProcess.h"
#include "PictureFiles.h"
#include "SpawnEnvironment.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessagrab::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The error texts in waitUntilReady() spell out this number, so change them together.
constexpr auto startTimeout = 30s;

struct Nobody {
    uid_t uid;
    gid_t gid;
};

Nobody nobody()
{
    // The entry lives in storage that a later lookup may overwrite, so the ids are copied out.
    const passwd* entry = getpwnam("nobody");
    if (!entry)
        throw std::runtime_error("there is no user nobody to run sway as");
    return {entry->pw_uid, entry->pw_gid};
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    // A failed open ends up here as well, since writing to a failed stream does nothing and the
    // flush then reports it.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path.string());
}

std::set<pid_t> groupMembers(pid_t group)
{
    std::set<pid_t> members;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        // For a process that ended since the folder was listed, getpgid gives -1, which matches no
        // real group.
        if (getpgid(pid) == group)
            members.insert(pid);
    }
    return members;
}

} // namespace

SwaySession::SwaySession() : SwaySession(Options{}) {}

SwaySession::SwaySession(Options options) : options_(std::move(options))
{
    // Not in /tmp: XWayland gets a /tmp of its own (see below).
    char folder[] = "/var/tmp/tessagrab-sway-XXXXXX";
    if (!mkdtemp(folder))
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    folder_ = folder;
    try {
        const Nobody user = nobody();
        // mkdtemp makes the folder for its owner alone; nobody has to pass through it to reach the
        // config and the runtime folder.
        chmod(folder, 0755);
        runtimeDir_ = folder_ + "/run";
        const std::string home = folder_ + "/home";
        for (const auto& made : {runtimeDir_, home}) {
            fs::create_directory(made);
            if (chown(made.c_str(), user.uid, user.gid) != 0)
                throw std::runtime_error("cannot give " + made + " to nobody: " + std::strerror(errno));
        }
        chmod(runtimeDir_.c_str(), 0700);
        const std::string xSockets = folder_ + "/x11";
        fs::create_directory(xSockets);
        chmod(xSockets.c_str(), 01777);

        std::string config = "output HEADLESS-1 resolution " + std::to_string(options_.width) + "x"
                             + std::to_string(options_.height) + " position 0 0 bg " + options_.background
                             + " solid_color\n";
        config += options_.xwayland ? "xwayland enable\n" : "xwayland disable\n";
        if (options_.xwayland)
            // xhost before the display is told, so that root is let in once it is.
            config += "exec sh -c 'xhost +si:localuser:root >/dev/null && echo \"$DISPLAY\" > " + runtimeDir_
                      + "/display.new && mv " + runtimeDir_ + "/display.new " + runtimeDir_ + "/display'\n";
        for (const auto& line : options_.config)
            config += line + "\n";
        writeFile(folder_ + "/config", config);

        // wlroots gives XWayland the first free display of the first 33, and
        // every X server of the machine counts (tests of other programs may
        // leave theirs). In a mount and network namespace of its own, with
        // a /tmp of its own, sway's XWayland always finds one; its socket
        // shows in our folder, and a display number of the machine's, far
        // above those, leads to it.
        std::vector<std::string> arguments;
        // sh takes the word after its script as $0, here the socket folder, and the rest as $@,
        // the command to run. The bind mount puts that folder where X sockets belong, so
        // XWayland's socket appears in it outside the namespace as well. The network namespace is
        // needed too, because abstract socket names belong to it and not to the file system.
        if (options_.xwayland)
            arguments = {"unshare", "--mount", "--net", "--propagation", "private", "sh", "-c",
                         "mount -t tmpfs tmpfs /tmp && mkdir -m 1777 /tmp/.X11-unix && "
                         "mount --bind \"$0\" /tmp/.X11-unix && exec \"$@\"",
                         xSockets};
        // Each program of this chain replaces itself with the next, so the pid that spawnIntoLog()
        // returns ends up as sway's own. env -i clears what came from the test's environment, such
        // as a DISPLAY that would point elsewhere.
        arguments.insert(arguments.end(), {
            // A test that dies does not leave sway behind.
            "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--pdeathsig", "TERM", "env", "-i",
            "HOME=" + home, "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + runtimeDir_, "WLR_BACKENDS=headless",
            "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "sway", "-c", folder_ + "/config"});
        SpawnEnvironment environment({});
        // A session of its own: XWayland and the rest go with it.
        pid_ = spawnIntoLog(arguments, environment, folder_ + "/sway.log", false, -1);
        waitUntilReady();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the same cleaning
        // up happens here.
        kill();
        fs::remove_all(folder_);
        throw;
    }
}

SwaySession::~SwaySession()
{
    kill();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void SwaySession::publishDisplay(const std::string& socket)
{
    for (int number = 600; number < 1000; ++number) {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        const std::string link = "/tmp/.X11-unix/X" + std::to_string(number);
        // symlink_status looks at the link itself, so one whose target is gone still counts as
        // taken.
        if (fs::exists(fs::symlink_status(link)))
            continue;
        // The lock keeps X servers that start meanwhile off the number.
        const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
        // O_EXCL makes the creation fail if the file exists, so of two tests that try one number
        // at the same moment only one gets it.
        if (fd < 0)
            continue;
        const std::string pid = std::to_string(pid_) + "\n";
        [[maybe_unused]] const ssize_t written = write(fd, pid.c_str(), pid.size());
        close(fd);
        std::error_code failed;
        fs::create_directories("/tmp/.X11-unix", failed);
        fs::create_symlink(socket, link, failed);
        // create_symlink sets `failed` anew, so this tests the link alone; a folder that could not
        // be made shows here as well. The lock goes before the next number is tried.
        if (failed) {
            unlink(lock.c_str());
            continue;
        }
        displayLock_ = lock;
        displayLink_ = link;
        xDisplay_ = ":" + std::to_string(number);
        return;
    }
    throw std::runtime_error("no free X display number for XWayland");
}

void SwaySession::kill()
{
    if (!displayLink_.empty()) {
        unlink(displayLink_.c_str());
        unlink(displayLock_.c_str());
        displayLink_.clear();
        displayLock_.clear();
    }
    // This guard matters because of the negated pid below: 0 would signal the test's own process
    // group, and -1 would turn into pid 1.
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    int status = 0;
    // 0 means that sway still runs. Its pid once it has ended, or -1 on an error, leaves the loop.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    // XWayland may outlive sway by a moment.
    for (int round = 0; round < 200 && !groupMembers(pid_).empty(); ++round) {
        ::kill(-pid_, round < 50 ? SIGTERM : SIGKILL);
        // The 200 rounds of 10 ms bound this wait to about two seconds; after the first 50, about
        // half a second, SIGKILL replaces SIGTERM.
        std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
}

void SwaySession::waitUntilReady()
{
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    for (;;) {
        int status = 0;
        // waitpid has reaped sway at this point, so pid_ is reset to keep kill() from signalling a
        // number that may be given to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("sway ended at start: " + logTail());
        }
        for (const auto& entry : fs::directory_iterator(runtimeDir_)) {
            const std::string name = entry.path().filename();
            // Takes "wayland-1" but not the "wayland-1.lock" beside it.
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos && entry.is_socket())
                waylandDisplay_ = name;
            else if (name.rfind("sway-ipc.", 0) == 0 && entry.is_socket())
                swaySocket_ = entry.path();
            else if (name == "display" && xDisplay_.empty()) {
                // The shell in the config writes display.new and renames it, so a file of this
                // name is already complete.
                std::ifstream file(entry.path());
                std::string display;
                std::getline(file, display);
                // Cuts the number out of the display name: ":0" and ":0.0" both give "0", hence
                // the socket x11/X0 in our folder. With 600 free, xDisplay_ then becomes ":600",
                // and being set it keeps later rounds from publishing a second number.
                if (display.size() > 1 && display[0] == ':')
                    publishDisplay(folder_ + "/x11/X" + display.substr(1, display.find('.') - 1));
            }
        }
        if (!waylandDisplay_.empty() && !swaySocket_.empty() && (!options_.xwayland || !xDisplay_.empty()))
            break;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("sway did not come up within 30 s: " + logTail());
        std::this_thread::sleep_for(20ms);
    }
    // The IPC answers once the outputs are configured; swaybg draws the
    // background a moment later.
    message({"-t", "get_outputs"});
    // The background has to be "#" and hex digits: "#204060" becomes 0xff204060, opaque like the
    // pixel read back.
    const std::uint32_t background = 0xff000000u | std::stoul(options_.background.substr(1), nullptr, 16);
    // cornerPixel() gives 0 while grim fails. That never equals the background, whose top byte is
    // 0xff, so a failed shot is simply tried again. The deadline is still the one set before the
    // first loop.
    while (cornerPixel() != background) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("sway shows no background within 30 s: " + logTail());
        std::this_thread::sleep_for(20ms);
    }
}

std::string SwaySession::logTail() const
{
    std::ifstream log(folder_ + "/sway.log");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    // The last 3000 characters: a log of 5000 is cut from 2000 on, a shorter one is returned
    // whole.
    return text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
}

std::uint32_t SwaySession::cornerPixel() const
{
    const auto result = ChildProcess::run({"grim", "-g", "0,0 1x1", "-t", "png", "-"}, {.environment = environment()});
    if (result.exitStatus != 0)
        return 0;
    return decodePng(result.output).pixel(0, 0);
}

std::vector<std::string> SwaySession::environment() const
{
    std::vector<std::string> entries{"XDG_RUNTIME_DIR=" + runtimeDir_, "WAYLAND_DISPLAY=" + waylandDisplay_,
                                     "SWAYSOCK=" + swaySocket_};
    if (!xDisplay_.empty())
        entries.push_back("DISPLAY=" + xDisplay_);
    return entries;
}

void SwaySession::exportEnvironment() const
{
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    setenv("WAYLAND_DISPLAY", waylandDisplay_.c_str(), 1);
    setenv("SWAYSOCK", swaySocket_.c_str(), 1);
    // Without XWayland an inherited DISPLAY would lead X clients to some other server.
    if (xDisplay_.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", xDisplay_.c_str(), 1);
}

std::string SwaySession::message(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> command{"swaymsg", "-s", swaySocket_};
    // The socket is named with -s, so this works whether or not exportEnvironment() has been
    // called.
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto result = ChildProcess::run(command);
    if (result.exitStatus != 0)
        throw std::runtime_error("swaymsg failed: " + result.text());
    return result.text();
}

std::string SwaySession::createOutput()
{
    const std::string before = message({"-t", "get_outputs", "-r"});
    message({"create_output"});
    for (int number = 2; number < 16; ++number) {
        const std::string name = "HEADLESS-" + std::to_string(number);
        // The new output is the one listed now but not before. The quotes are part of the search
        // so that a whole name has to match, not the start of a longer one. The second query runs
        // only for names that were absent from the first.
        if (before.find("\"" + name + "\"") == std::string::npos
            && message({"-t", "get_outputs", "-r"}).find("\"" + name + "\"") != std::string::npos)
            return name;
    }
    throw std::runtime_error("sway made no new output");
}

} // namespace tessagrab::testing
