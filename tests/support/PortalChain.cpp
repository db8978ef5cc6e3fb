/*
 * Runs a private session bus in a temporary folder and, if asked, pipewire and the desktop portal
 * on it, in the environment of a Sway session. The constructor writes the configuration, starts
 * the bus, waits for its socket, then starts the portal's processes and waits until Screenshot
 * answers. start() collects everything in one process group, which stop() ends before it deletes
 * the folder.
 */
#include "PortalChain.h"

#include "ChildProcess.h"
#include "SpawnEnvironment.h"
#include "SwaySession.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessagrab::testing {

using namespace std::chrono_literals;

PortalChain::PortalChain(const SwaySession& session, bool withPortal)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/tessagrab-portal-XXXXXX";
    if (!mkdtemp(folder))
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    folder_ = folder;
    busAddress_ = "unix:path=" + folder_ + "/bus";
    environment_ = session.environment();
    environment_.insert(environment_.end(), {"DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "HOME=" + folder_,
                                             "XDG_CURRENT_DESKTOP=sway:gnome", "GTK_USE_PORTAL=0",
                                             "NO_AT_BRIDGE=1"});
    try {
        // A bus of its own rules: without the portal, nothing is started on
        // demand either, so that no portal answers at all.
        std::ofstream config(folder_ + "/bus.conf");
        config << "<busconfig><type>session</type><listen>" << busAddress_ << "</listen>"
               << (withPortal ? "<standard_session_servicedirs/>" : "")
               << "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // Closing writes out the buffered text, which has to be in the file before dbus-daemon
        // reads it.
        config.close();
        start({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + folder_ + "/bus.conf"}, environment_);
        // The bus is there once its socket is.
        for (int attempt = 0; !std::filesystem::exists(folder_ + "/bus"); ++attempt) {
            // Gives up after about ten seconds: some 1000 looks, 10 ms apart.
            if (attempt > 1000)
                throw std::runtime_error("the session bus did not start");
            std::this_thread::sleep_for(10ms);
        }
        if (withPortal) {
            start({"pipewire"}, environment_);
            start({"/usr/libexec/xdg-desktop-portal-wlr"}, environment_);
            start({"/usr/libexec/xdg-desktop-portal-gtk"}, environment_);
            start({"/usr/libexec/xdg-desktop-portal"}, environment_);
            waitForScreenshot();
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, so the processes already
        // started are ended here.
        stop();
        throw;
    }
}

PortalChain::~PortalChain()
{
    stop();
}

void PortalChain::exportBus() const
{
    // Changes this process's own environment, so it affects bus connections opened and programs
    // started afterwards, not those already there.
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
}

pid_t PortalChain::start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    // Each goes when this process goes, killed mid-test (a ctest timeout)
    // or not: setpriv sets that and then runs it in its place.
    std::vector<std::string> command{"setpriv", "--pdeathsig", "KILL"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    SpawnEnvironment spawnEnvironment(environment);
    // One process group for the chain, so that what it starts goes with it.
    const pid_t pid = spawnIntoLog(command, spawnEnvironment, folder_ + "/portal.log", true, group_ > 0 ? group_ : 0);
    // The first process, the bus itself, leads the group, so its pid becomes the group number that
    // later ones are given.
    if (group_ <= 0)
        group_ = pid;
    processes_.push_back(pid);
    return pid;
}

void PortalChain::waitForScreenshot()
{
    std::vector<std::string> environment = environment_;
    for (int attempt = 0;; ++attempt) {
        // Reading a property needs both the name on the bus and the interface behind it, so
        // success shows that the portal is up and offers Screenshot. A failed try is repeated
        // after 50 ms, about 300 times.
        const auto result = ChildProcess::run({"busctl", "--user", "get-property", "org.freedesktop.portal.Desktop",
                                               "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Screenshot",
                                               "version"},
                                              {.environment = environment});
        if (result.exitStatus == 0)
            return;
        if (attempt > 300)
            throw std::runtime_error("the portal offers no Screenshot (log in " + folder_ + "/portal.log)");
        std::this_thread::sleep_for(50ms);
    }
}

void PortalChain::stop()
{
    if (group_ > 0) {
        // A negative number addresses the whole group, which includes helpers that the chain
        // started itself and that processes_ does not list.
        kill(-group_, SIGTERM);
        // One deadline for all: the processes share the five seconds instead of getting five each.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (pid_t pid : processes_) {
            int status = 0;
            // Gives 0 only while the process still runs; being reaped or an error ends the loop.
            while (waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    // Kills the whole group, so the processes later in the list end as well and
                    // are reaped in their own turn.
                    kill(-group_, SIGKILL);
                    waitpid(pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(10ms);
            }
        }
        // A later call then skips the signals, as the number may belong to another group by that
        // time.
        group_ = -1;
        processes_.clear();
    }
    // The folder goes last, since the processes keep their log and socket in it. The error code
    // keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

} // namespace tessagrab::testing
