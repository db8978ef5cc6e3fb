/*
 * Checks how ErrorGuard turns exceptions into one report and then refuses further work. The first
 * group gives it a reaction that only collects messages, and covers plain runs and runs nested in
 * each other, where the inner error waits for the outer code. The last test leaves the default
 * reaction in place and follows it through a real message box to the exit status of the event
 * loop.
 */
#include <AppIcon.h>
#include <ErrorGuard.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

struct Recorded {
    std::vector<QString> messages;
    // The reaction writes into messages through this object, so a Recorded must not be copied or
    // moved once built.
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
    // After a failure the guard does not even call the function it is given, and it reports
    // nothing more.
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
        // Throws the error kept from the nested run, which leaves the outer function before its
        // next step.
        r.guard.raisePending();
        steps.push_back("next step");
    });
    EXPECT_THAT(steps, ElementsAre("assign"));
    EXPECT_THAT(r.messages, ElementsAre("PlaySound: refused"));
}

TEST(ErrorGuard, ANestedErrorNobodyRaisedStillEndsTheOuterRun)
{
    Recorded r;
    // The outer function itself returns normally; its run still fails, because the kept error is
    // reported at its end.
    EXPECT_FALSE(r.guard.run([&] { r.guard.run([] { throw std::logic_error("kept"); }); }));
    EXPECT_THAT(r.messages, ElementsAre("kept"));
}

TEST(ErrorGuard, AnythingThrownIsReported)
{
    Recorded r;
    // An int carries no message text, so a fixed one takes its place.
    r.guard.run([] { throw 42; });
    EXPECT_THAT(r.messages, ElementsAre("unknown error"));
}

TEST(ErrorGuard, RaisePendingWithoutAnErrorDoesNothing)
{
    Recorded r;
    EXPECT_NO_THROW(r.guard.raisePending());
}

} // namespace

namespace {

TEST(ErrorBox, ShowsTheMessageAndEndsTheProgramWithStatus1FromANestedLoop)
{
    ErrorGuard guard; // the real reaction: the box, then the end
    QString shown;
    QImage icon;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // The box blocks the code that opened it but runs an event loop, so this timer still fires
        // and can answer it. Until the box is up the cast gives null and the tick does nothing.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            icon = box->windowIcon().pixmap(16).toImage();
            box->accept();
        }
    });
    answer.start(10);
    QTimer::singleShot(0, [&] {
        // As inside an open menu: the error comes while a nested loop runs.
        QEventLoop nested;
        QTimer::singleShot(0, [&] { guard.run([] { throw std::runtime_error("Delay: refused"); }); });
        nested.exec();
    });
    // Ends a hanging test with status 2, which the check for 1 turns into a failure.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(2); });

    EXPECT_EQ(QApplication::exec(), 1);
    EXPECT_TRUE(shown.contains("Delay: refused")) << shown.toStdString();
    // The program's own icon in the title bar, not Qt's.
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon, appIcon().pixmap(16).toImage());
    EXPECT_TRUE(guard.hasFailed());
}

} // namespace
