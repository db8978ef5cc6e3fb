#pragma once

#include <QString>

#include <exception>
#include <functional>

// The one place that catches: where Qt calls into the program's handlers.
//
// An error that leaves a handler goes to the reaction, which by default shows
// the run-time error box and ends the program with exit status 1; after that
// the guard runs nothing more. Handlers catch nothing themselves.
//
// A handler that code sets off by assigning to a control (the options panel's
// handlers while it is filled) runs nested inside the handler that made the
// assignment. Its error cannot travel back through Qt's signal code, so the
// guard keeps it, and the assigning code raises it again with raisePending(),
// as if the nested handler had been called directly.
class ErrorGuard {
public:
    using Reaction = std::function<void(const QString& message)>;

    // The run-time error box, then the end of the program with status 1.
    static void showErrorAndQuit(const QString& message);

    explicit ErrorGuard(Reaction reaction = showErrorAndQuit);
    ErrorGuard(const ErrorGuard&) = delete;
    ErrorGuard& operator=(const ErrorGuard&) = delete;

    // Runs `action`. False when it threw (the reaction has then run, or, when
    // nested inside another run, the error waits for raisePending()), or when
    // an earlier error is already ending the program.
    bool run(const std::function<void()>& action) noexcept;

    // A slot for QObject::connect that runs `handler` under the guard.
    std::function<void()> slot(std::function<void()> handler)
    {
        return [this, handler = std::move(handler)] { run(handler); };
    }

    // Throws the error that a nested run kept, if there is one.
    void raisePending();

    // True once an error has reached the reaction.
    bool hasFailed() const { return failed_; }

private:
    static QString messageOf(const std::exception_ptr& error);

    Reaction reaction_;
    int depth_ = 0;
    std::exception_ptr pending_;
    bool failed_ = false;
};
