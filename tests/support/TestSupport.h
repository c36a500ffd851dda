#pragma once
// Helpers shared by the tests: scripted answers to prompts, waiting on signals.

#include "core/NdArray.h"
#include "core/Prompts.h"

#include <QDialog>
#include <QVariant>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

namespace testsupport {

struct PromptCall {
    QString kind;   // "message", "openFileName", "openFileNames", "saveFileName", "existingDirectory", "text", "color", "dialog"
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers prompts from a queue, in order, and records every prompt. When the queue is empty a
// prompt is cancelled (Cancel / No / empty text / rejected dialog).
class ScriptedPrompts : public core::Prompts {
public:
    std::deque<QVariant> answers;                 // StandardButton as int, QString, QStringList, QColor, int (dialog result)
    std::function<int(QDialog*)> onDialog;        // when set, runs for each modal dialog instead of an answer
    std::vector<PromptCall> calls;

    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) override;
    QStringList openFileNames(QWidget*, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) override;
    QString existingDirectory(QWidget*, const QString& caption, const QString& dir) override;
    std::optional<QString> text(QWidget*, const QString& title, const QString& label, const QString& initial) override;
    std::optional<QColor> color(QWidget*, const QColor& initial, const QString& title) override;
    int execDialog(QDialog* dialog) override;
    // Answered by an int (the option's position); unanswered: -1, as a box closed.
    int choice(QWidget*, const QString& title, const QString& text, const QStringList& options) override;

private:
    std::optional<QVariant> next();
};

// Turns the event loop until `thread` has ended (true), or `timeoutMs` has passed (false): a thread
// that hands its results over by queued signals, and waits for them to be taken, can then finish.
bool serveEventsUntilFinished(QThread* thread, int timeoutMs = 30000);

// Turns the event loop until `done` holds (true), or `timeoutMs` has passed (false); `done` is
// looked at every few milliseconds, between the events served.
bool serveEventsUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// How long the event loop went without serving a timer: a repeating 10 ms timer records the
// largest gap between two of its turns (about 10 ms while the loop is free), from start() on.
class EventLoopStallMeter {
public:
    EventLoopStallMeter();
    void start();
    qint64 longestGapMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer sinceLast_;
    qint64 longest_ = 0;
};

// An array whose elements are 0, 1, 2, ... in C order, cast to `dtype` (so uint8 wraps).
core::NdArray counting(core::DType dtype, core::NdArray::Shape shape);

}  // namespace testsupport
