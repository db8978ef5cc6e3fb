#include "CaptureTestFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <thread>

using namespace tessagrab;
using namespace tessagrab::testing;

namespace {

constexpr std::uint32_t background = 0x336699, red = 0xff0000;
constexpr unsigned char foreignFill = 0x5a;
constexpr std::size_t foreignBytes = 16 * 1024 * 1024; // room for every image of the screen

// A segment that another program of the server's IPC namespace holds, open
// to anyone (as some programs make them, and as a client over TCP needs): made
// from a thread that joins that namespace, mapped into this process so that
// the test can see whether anyone wrote to it.
class ForeignSegment {
public:
    explicit ForeignSegment(pid_t inNamespaceOf)
    {
        std::thread([&] {
            const int ns = open(("/proc/" + std::to_string(inNamespaceOf) + "/ns/ipc").c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || setns(ns, CLONE_NEWIPC) != 0) {
                error_ = std::string("cannot join the server's IPC namespace: ") + std::strerror(errno);
                if (ns >= 0)
                    close(ns);
                return;
            }
            close(ns);
            id_ = shmget(IPC_PRIVATE, foreignBytes, IPC_CREAT | 0666);
            if (id_ < 0) {
                error_ = std::string("shmget: ") + std::strerror(errno);
                return;
            }
            address_ = static_cast<unsigned char*>(shmat(id_, nullptr, 0));
            // Gone with the namespace once the server has ended and we let go.
            shmctl(id_, IPC_RMID, nullptr);
        }).join();
        if (address_ == reinterpret_cast<unsigned char*>(-1))
            address_ = nullptr;
        if (address_)
            std::memset(address_, foreignFill, foreignBytes);
    }
    ~ForeignSegment()
    {
        if (address_)
            shmdt(address_);
    }
    ForeignSegment(const ForeignSegment&) = delete;
    ForeignSegment& operator=(const ForeignSegment&) = delete;

    const std::string& error() const { return error_; }
    int id() const { return id_; }
    bool untouched() const
    {
        for (std::size_t i = 0; i < foreignBytes; ++i)
            if (address_[i] != foreignFill)
                return false;
        return true;
    }

private:
    std::string error_;
    int id_ = -1;
    unsigned char* address_ = nullptr;
};

// The server and this program in different IPC namespaces, where a segment
// id of ours names a segment of someone else's in the server's: over the
// local socket (shared memory without ids) and over TCP (ids only, so each
// attach must be proved to reach our own segment).
class ForeignNamespace : public ::testing::TestWithParam<const char*> {};

TEST_P(ForeignNamespace, CapturesTheScreenAndLeavesTheOtherSegmentAlone)
{
    std::unique_ptr<XvfbServer> server;
    try {
        server = std::make_unique<XvfbServer>(XvfbServer::Options{
            .width = 320, .height = 200, .separateSharedMemory = true, .extraArguments = {"-listen", "tcp"}});
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no server in an IPC namespace of its own (needs root): " << error.what();
    }
    const ForeignSegment foreign(server->pid());
    ASSERT_EQ(foreign.error(), "");
    ASSERT_EQ(foreign.id(), 0) << "the server's namespace should hand out 0 first";

    TestScreen screen(server->displayName());
    screen.paintRoot(background);
    TestWindow window = screen.createWindow({10, 20, 30, 40}, red);

    const std::string display = GetParam() + server->displayName();
    std::string failure;
    std::vector<Picture> pictures;
    // A thread of a fresh namespace, whose first segment is 0 as well.
    std::thread([&] {
        if (unshare(CLONE_NEWIPC) != 0) {
            failure = std::string("unshare: ") + std::strerror(errno);
            return;
        }
        try {
            auto component = createX11CaptureComponent(display.c_str());
            for (int i = 0; i < 3; ++i)
                pictures.push_back(component->CaptureDesktop().toPicture());
            component->RegionLeft(Variant::int16(5));
            component->RegionTop(Variant::int16(15));
            component->RegionWidth(Variant::int16(50));
            component->RegionHeight(Variant::int16(50));
            component->UseRegion(Variant::boolean(true));
            pictures.push_back(component->CaptureDesktop().toPicture());
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }).join();
    ASSERT_EQ(failure, "");

    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(countColour(pictures[i], opaque(red)), 30 * 40) << "capture " << i;
        EXPECT_EQ(countColour(pictures[i], opaque(background)), 320 * 200 - 30 * 40) << "capture " << i;
    }
    EXPECT_EQ(pictures[3].pixel(5, 5), opaque(red));
    EXPECT_EQ(pictures[3].pixel(0, 0), opaque(background));
    EXPECT_TRUE(foreign.untouched()) << "the server wrote into another program's segment";
}

INSTANTIATE_TEST_SUITE_P(Transports, ForeignNamespace, ::testing::Values("", "127.0.0.1"),
                         [](const auto& info) { return std::string(*info.param ? "Tcp" : "LocalSocket"); });

} // namespace
