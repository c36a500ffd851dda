#pragma once
// No exception may cross Qt's event loop. Every slot, timer callback and event filter that can fail
// runs its body through guarded(), which catches at the boundary and hands the text to `report`
// (status bar, "Warning" box, log ...). Without a reporter the failure goes to the log.

#include <QString>

#include <exception>
#include <functional>

namespace core {

using ErrorReporter = std::function<void(const QString& message)>;

void reportUnhandled(const char* where, const QString& message);

template <class F> bool guarded(const char* where, F&& body, const ErrorReporter& report = {}) noexcept
{
    try {
        std::forward<F>(body)();
        return true;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        try {
            if (report) report(message);
            else reportUnhandled(where, message);
        } catch (...) {
            reportUnhandled(where, message);
        }
    } catch (...) {
        reportUnhandled(where, QStringLiteral("unknown error"));
    }
    return false;
}

}  // namespace core
