#pragma once
// Collects the log records of the Qt message system while it lives (tests read what was logged).
// Records from any thread are collected; the previous handler is restored on destruction.

#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace core {

struct LogRecord {
    QtMsgType type;
    QString category;
    QString message;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // Records whose message equals `message`, optionally of one type.
    int count(const QString& message) const;
    bool contains(const QString& messagePart) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    mutable QMutex mutex_;
    std::vector<LogRecord> records_;
    QtMessageHandler previous_ = nullptr;
    LogCapture* outer_ = nullptr;
};

}  // namespace core
