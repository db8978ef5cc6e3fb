#include "sound/SoundThread.h"
#include "x11/X11Bell.h"

#include "BellWatcher.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using tessagrab::SoundThread;
using tessagrab::X11Bell;
using tessagrab::testing::BellWatcher;
using tessagrab::testing::XvfbServer;

// canberra reads CANBERRA_DRIVER when it first plays: a driver that does not
// exist makes it fail here as it fails on a machine without sound.
class ShutterSoundTest : public ::testing::Test {
protected:
    ShutterSoundTest() : server_({.width = 64, .height = 64}), bells_(server_.displayName())
    {
        setenv("CANBERRA_DRIVER", "no-such-driver", 1);
    }
    XvfbServer server_;
    BellWatcher bells_;
};

TEST_F(ShutterSoundTest, RingsTheBellWhereCanberraCannotPlay)
{
    SoundThread sound(std::make_unique<X11Bell>(server_.displayName()), 0ms);
    sound.play();
    EXPECT_TRUE(bells_.rang(10s));
    // Again, on the context and connection made the first time.
    sound.play();
    EXPECT_TRUE(bells_.rang(10s));
}

TEST_F(ShutterSoundTest, PlayReturnsAtOnce)
{
    SoundThread sound(std::make_unique<X11Bell>(server_.displayName()), 0ms);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        sound.play();
    // A hundred plays that each waited for a sound or a bell would take seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(bells_.rang(10s));
}

TEST_F(ShutterSoundTest, RequestsCloseTogetherSoundOnce)
{
    SoundThread sound(std::make_unique<X11Bell>(server_.displayName()), 10s);
    for (int i = 0; i < 20; ++i)
        sound.play();
    EXPECT_TRUE(bells_.rang(10s));
    EXPECT_FALSE(bells_.rang(300ms));
}

TEST_F(ShutterSoundTest, ASoundAskedForJustBeforeTheEndStillSounds)
{
    {
        SoundThread sound(std::make_unique<X11Bell>(server_.displayName()), 0ms);
        sound.play();
    }
    EXPECT_TRUE(bells_.rang(10s));
}

TEST_F(ShutterSoundTest, NothingRingsUnasked)
{
    {
        SoundThread sound(std::make_unique<X11Bell>(server_.displayName()));
    }
    EXPECT_FALSE(bells_.rang(300ms));
}

// With canberra's own driver (ALSA here, which finds no sound card in a test
// machine) nothing may reach stderr.
TEST(ShutterSound, KeepsCanberrasWarningsOffTheTerminal)
{
    XvfbServer server({.width = 64, .height = 64});
    BellWatcher bells(server.displayName());
    unsetenv("CANBERRA_DRIVER");
    std::FILE* captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    std::fflush(stderr);
    const int terminal = dup(STDERR_FILENO);
    dup2(fileno(captured), STDERR_FILENO);
    {
        SoundThread sound(std::make_unique<X11Bell>(server.displayName()));
        sound.play();
        bells.rang(5s); // where a card exists the sound plays instead
    }
    std::fflush(stderr);
    dup2(terminal, STDERR_FILENO);
    close(terminal);
    std::fseek(captured, 0, SEEK_END);
    EXPECT_EQ(std::ftell(captured), 0L) << "canberra printed something";
    std::fclose(captured);
}

TEST(ShutterSound, AMissingDisplayFailsNothing)
{
    setenv("CANBERRA_DRIVER", "no-such-driver", 1);
    SoundThread sound(std::make_unique<X11Bell>(":99999"));
    sound.play(); // neither sound nor bell; no exception, no crash
}

} // namespace
