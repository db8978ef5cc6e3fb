/*
 * Runs handlers, catches what they throw and, at the outermost level, hands the message to the
 * reaction. depth_ counts the runs in progress, so a nested failure is parked in pending_ and
 * rethrown further out, while failed_ turns away later runs.
 */
#include "ErrorGuard.h"

#include "AppIcon.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <stdexcept>
#include <utility>

void ErrorGuard::showErrorAndQuit(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("tessagrab-demo"),
                    QStringLiteral("Run-time error:\n\n%1").arg(message));
    // Without a parent the box would carry Qt's generic icon in its title bar.
    box.setWindowIcon(appIcon());
    box.exec();
    // Leaves every running event loop, the nested one of an open menu too.
    QCoreApplication::exit(1);
}

ErrorGuard::ErrorGuard(Reaction reaction) : reaction_(std::move(reaction)) {}

bool ErrorGuard::run(const std::function<void()>& action) noexcept
{
    if (failed_)
        return false;
    ++depth_;
    std::exception_ptr error;
    try {
        action();
        // Raises a nested error that the action left uncollected, so that it still reaches the
        // reaction.
        raisePending();
    } catch (...) {
        error = std::current_exception();
    }
    --depth_;
    if (!error)
        return true;
    if (depth_ > 0) {
        pending_ = error;
        return false;
    }
    // Set before the reaction, whose message box runs an event loop that can call more handlers.
    failed_ = true;
    reaction_(messageOf(error));
    return false;
}

void ErrorGuard::raisePending()
{
    if (pending_)
        std::rethrow_exception(std::exchange(pending_, nullptr));
}

QString ErrorGuard::messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
