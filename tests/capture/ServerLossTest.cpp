#include "CaptureTestFixture.h"
#include "ChildProcess.h"
#include "SelectionClient.h"
#include "core/Sigpipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <pthread.h>
#include <random>
#include <thread>
#include <unistd.h>

using namespace tessagrab;
using namespace tessagrab::testing;
using namespace std::chrono_literals;

namespace {

// A host that has not touched SIGPIPE: writing to a dead server kills it
// unless the writing thread blocks the signal.
class ServerLoss : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_DFL);
        setenv("CANBERRA_DRIVER", "no-such-driver", 1);
    }
};

// The threads of this process whose name starts with `prefix`, each with
// the signals it blocks (SigBlk of /proc/self/task/N/status).
std::vector<std::pair<std::string, std::uint64_t>> blockedSignalsOfThreads(const std::string& prefix)
{
    std::vector<std::pair<std::string, std::uint64_t>> threads;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return threads;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        if (name.rfind(prefix, 0) != 0)
            continue;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigBlk:", 0) == 0)
                threads.emplace_back(name, std::stoull(line.substr(7), nullptr, 16));
    }
    closedir(tasks);
    return threads;
}

TEST_F(ServerLoss, TheLibrarysThreadsBlockSigpipe)
{
    XvfbServer server({.width = 64, .height = 64});
    auto component = createX11CaptureComponent(server.displayName().c_str());
    component->CopyToClipboard(Variant::boolean(true));
    component->PlaySound(Variant::boolean(true));
    component->CaptureDesktop();
    const auto threads = blockedSignalsOfThreads("tessagrab");
    EXPECT_EQ(threads.size(), 2u) << "the clipboard's and the sound's";
    for (const auto& [name, blocked] : threads)
        EXPECT_TRUE(blocked & (std::uint64_t{1} << (SIGPIPE - 1))) << name;
}

// On the host's threads the library holds SIGPIPE back only for the length
// of its calls.
TEST_F(ServerLoss, ASigpipeRaisedDuringACallIsTakenOffAndTheMaskRestored)
{
    const auto state = [] {
        sigset_t blocked, pending;
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        sigpending(&pending);
        return std::pair{sigismember(&blocked, SIGPIPE) == 1, sigismember(&pending, SIGPIPE) == 1};
    };
    {
        const SigpipeHeldBack held;
        pthread_kill(pthread_self(), SIGPIPE);
        EXPECT_EQ(state(), (std::pair{true, true}));
    }
    EXPECT_EQ(state(), (std::pair{false, false})) << "still blocked, or still pending";

    // A host that blocks SIGPIPE itself keeps it blocked, and keeps its own.
    sigset_t onlySigpipe;
    sigemptyset(&onlySigpipe);
    sigaddset(&onlySigpipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &onlySigpipe, nullptr);
    pthread_kill(pthread_self(), SIGPIPE);
    { const SigpipeHeldBack held; }
    EXPECT_EQ(state(), (std::pair{true, true}));
    const timespec now{};
    sigtimedwait(&onlySigpipe, nullptr, &now);
    pthread_sigmask(SIG_UNBLOCK, &onlySigpipe, nullptr);
}

TEST_F(ServerLoss, ADelayEndsWhenTheServerGoesAway)
{
    auto server = std::make_unique<XvfbServer>(XvfbServer::Options{.width = 64, .height = 64});
    auto component = createX11CaptureComponent(server->displayName().c_str());
    component->Delay(Variant::int32(20'000));
    std::thread killer([&] {
        std::this_thread::sleep_for(300ms);
        server.reset();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(errorOf([&] { component->CaptureDesktop(); }), "");
    killer.join();
    // Far below the delay: the wait ended with the connection.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // Each later call fails at once instead of waiting first.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { component->CaptureDesktop(); }, [&] { component->CaptureActiveWindow(); },
             [&] { WindowHandle window = 1; component->CaptureWindow(window); }}) {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_NE(errorOf(call), "");
        EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    }
}

// The clipboard's thread is in the middle of handing out a large picture
// piece by piece (INCR, which every picture needs on a server without
// BIG-REQUESTS) when the server dies. The writes that fail must not end
// this process; done a number of times, for the moment of death varies.
TEST_F(ServerLoss, TheHostSurvivesTheServerDyingInTheMiddleOfAPaste)
{
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 20; ++round) {
        auto server = std::make_unique<XvfbServer>(XvfbServer::Options{
            .width = 1600, .height = 1200, .extraArguments = {"-extension", "BIG-REQUESTS"}});
        auto component = createX11CaptureComponent(server->displayName().c_str());
        component->CopyToClipboard(Variant::boolean(true));
        component->PlaySound(Variant::boolean(true));
        component->CaptureDesktop(); // also rings the bell, on a connection of its own
        {
            SelectionClient watcher(server->displayName());
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (watcher.owner("CLIPBOARD") == XCB_NONE && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
            ASSERT_NE(watcher.owner("CLIPBOARD"), static_cast<xcb_window_t>(XCB_NONE));
        }
        ChildProcess paste({"xclip", "-selection", "clipboard", "-o", "-t", "image/bmp"},
                           {.environment = {"DISPLAY=" + server->displayName()}});
        // The paste takes some tens of milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(10, 60)(random)));
        server.reset();
        EXPECT_NE(errorOf([&] { component->CaptureDesktop(); }), "");
        component.reset();
    }
}

} // namespace
