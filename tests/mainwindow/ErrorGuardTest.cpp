#include <ErrorGuard.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

struct Recorded {
    std::vector<QString> messages;
    ErrorGuard guard{[this](const QString& message) { messages.push_back(message); }};
};

TEST(ErrorGuard, AnErrorReachesTheReactionOnceAndNothingRunsAfterIt)
{
    Recorded r;
    EXPECT_TRUE(r.guard.run([] {}));
    EXPECT_FALSE(r.guard.run([] { throw std::runtime_error("Delay: the server went away"); }));
    EXPECT_THAT(r.messages, ElementsAre("Delay: the server went away"));
    EXPECT_TRUE(r.guard.hasFailed());

    bool ran = false;
    EXPECT_FALSE(r.guard.run([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(r.messages.size(), 1u);
}

TEST(ErrorGuard, ANestedErrorWaitsForTheCodeThatSetItOff)
{
    Recorded r;
    std::vector<std::string> steps;
    r.guard.run([&] {
        steps.push_back("assign");
        // What a control's signal does while its handler runs nested.
        r.guard.run([] { throw std::runtime_error("PlaySound: refused"); });
        EXPECT_THAT(r.messages, IsEmpty());
        r.guard.raisePending();
        steps.push_back("next step");
    });
    EXPECT_THAT(steps, ElementsAre("assign"));
    EXPECT_THAT(r.messages, ElementsAre("PlaySound: refused"));
}

TEST(ErrorGuard, ANestedErrorNobodyRaisedStillEndsTheOuterRun)
{
    Recorded r;
    EXPECT_FALSE(r.guard.run([&] { r.guard.run([] { throw std::logic_error("kept"); }); }));
    EXPECT_THAT(r.messages, ElementsAre("kept"));
}

TEST(ErrorGuard, AnythingThrownIsReported)
{
    Recorded r;
    r.guard.run([] { throw 42; });
    EXPECT_THAT(r.messages, ElementsAre("unknown error"));
}

TEST(ErrorGuard, RaisePendingWithoutAnErrorDoesNothing)
{
    Recorded r;
    EXPECT_NO_THROW(r.guard.raisePending());
}

} // namespace
