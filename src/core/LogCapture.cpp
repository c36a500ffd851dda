/*
 * Routes Qt log messages into the newest living LogCapture through one process-wide pointer.
 * Captures nest: each remembers the capture and the handler it displaced, so they must be
 * destroyed in reverse order of creation. While an inner capture is active, the outer one receives
 * nothing.
 */
#include "core/LogCapture.h"

#include <QMutexLocker>

#include <atomic>

namespace core {

namespace {
std::atomic<LogCapture*> current{nullptr};
}

LogCapture::LogCapture()
{
    outer_ = current.exchange(this);
    // The pointer is set before the handler goes in, so the first message already finds its
    // capture.
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    current.store(outer_);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogCapture* capture = current.load();
    if (!capture) return;
    // QMutex is not recursive here, so no method may log while holding it.
    QMutexLocker lock(&capture->mutex_);
    capture->records_.push_back({type, QString::fromUtf8(context.category ? context.category : ""), message});
}

std::vector<LogRecord> LogCapture::records() const
{
    QMutexLocker lock(&mutex_);
    return records_;
}

int LogCapture::count(const QString& message) const
{
    QMutexLocker lock(&mutex_);
    int n = 0;
    for (const auto& r : records_) n += r.message == message ? 1 : 0;
    return n;
}

bool LogCapture::contains(const QString& messagePart) const
{
    QMutexLocker lock(&mutex_);
    for (const auto& r : records_)
        if (r.message.contains(messagePart)) return true;
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&mutex_);
    records_.clear();
}

}  // namespace core
