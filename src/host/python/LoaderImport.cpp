#include "host/python/LoaderImport.h"

#include <QCoreApplication>
#include <QPointer>

#include <exception>
#include <thread>

namespace host {

void importInBackground(const QString& path, QObject* receiver, std::function<void(LoaderImport)> done)
{
    // Never joined: an import that cannot be stopped ends on its own, or with the program.
    std::thread([path, target = QPointer<QObject>(receiver), done = std::move(done)]() mutable {
        LoaderImport outcome;
        try {
            outcome.functions = load_functions(path, &outcome.failures);
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        // The receiver may be gone by now: the hand-over goes through the application object, and the
        // pointer is only looked at on the receiver's thread.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [target, done = std::move(done), outcome = std::move(outcome)]() mutable {
                if (target) done(std::move(outcome));
            },
            Qt::QueuedConnection);
    }).detach();
}

}  // namespace host
