// The one way the tests start programs: what the program gets, what the test
// reads back, and that no program outlives its holder or hangs a test.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

using tessagrab::testing::ChildProcess;
using namespace std::chrono_literals;

bool alive(pid_t pid)
{
    // Signal 0 is not delivered, only checked, and any error but ESRCH means that the process
    // exists. A process that ended but was not reaped still counts, so a false result shows that
    // it was reaped as well.
    return kill(pid, 0) == 0 || errno != ESRCH;
}

TEST(ChildProcess, GivesTheProgramOurEnvironmentWithTheChangesAskedFor)
{
    setenv("CHILD_PROCESS_KEPT", "ours", 1);
    setenv("CHILD_PROCESS_REPLACED", "ours", 1);
    setenv("CHILD_PROCESS_GONE", "ours", 1);
    // `${NAME-unset}` prints "unset" only for a variable that does not exist, not for an empty
    // one. The grep counts the entries in the environment, so a replaced name that was added a
    // second time could show up as 2.
    const auto result = ChildProcess::run(
        {"sh", "-c", "echo \"$CHILD_PROCESS_KEPT $CHILD_PROCESS_REPLACED ${CHILD_PROCESS_GONE-unset}\"; env | "
                     "grep -c CHILD_PROCESS_REPLACED"},
        {.environment = {"CHILD_PROCESS_REPLACED=theirs"}, .unset = {"CHILD_PROCESS_GONE"}});
    EXPECT_EQ(result.text(), "ours theirs unset\n1\n") << "one entry of a replaced name";
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(ChildProcess, ReadsTheStreamAskedFor)
{
    struct Case {
        ChildProcess::Stream read;
        const char* expected;
    };
    for (const Case& c : {Case{ChildProcess::Stream::Output, "out\n"}, Case{ChildProcess::Stream::Errors, "err\n"},
                          Case{ChildProcess::Stream::None, ""}}) {
        ChildProcess process({"sh", "-c", "echo out; echo err >&2; exit 3"}, {.read = c.read});
        const ChildProcess::Exit exit = process.waitForExit(30s);
        EXPECT_TRUE(exit.exited);
        EXPECT_EQ(exit.status, 3);
        EXPECT_EQ(process.outputSoFar(), c.expected);
    }
}

TEST(ChildProcess, AProgramThatIgnoresItsStopSignalIsKilled)
{
    pid_t pid = -1;
    {
        ChildProcess stubborn({"sh", "-c", "trap '' TERM; echo ready; while :; do sleep 1; done"},
                              {.stopSignal = SIGTERM});
        // The program prints this after setting its trap, so SIGTERM is certainly ignored by the
        // time the destructor sends it.
        ASSERT_EQ(stubborn.readLine(), "ready");
        pid = stubborn.pid();
    }
    EXPECT_FALSE(alive(pid));
}

TEST(ChildProcess, WaitsHaveDeadlines)
{
    // The shell closes its standard output and goes on running, so the stream ends without an
    // exit. readLine then fails on the closed stream, and finish in its wait for the exit.
    ChildProcess quiet({"sh", "-c", "exec >&-; sleep 30"});
    EXPECT_THROW(quiet.readLine(200ms), std::runtime_error) << "its output closed";
    EXPECT_THROW(quiet.finish(200ms), std::runtime_error) << "output closed, still running";
    EXPECT_FALSE(quiet.waitForExit(200ms).exited);

    // Here the output stays open and empty, so both calls run into the time limit of their poll.
    ChildProcess silent({"sleep", "30"});
    EXPECT_THROW(silent.readLine(200ms), std::runtime_error);
    EXPECT_THROW(silent.finish(200ms), std::runtime_error);
}

} // namespace
