#pragma once
// Runs a check of what the user typed into some line edits once the typing is over: when it pauses,
// when the field loses the focus or Enter is pressed, or when the dialog needs the answer now. A
// path is only worth checking once it is whole: a half-typed path is not a fault to point at, and
// each check of a folder field starts a scan.

#include <QObject>
#include <QTimer>

#include <functional>

class QLineEdit;

namespace tessary {

class TypingPause : public QObject {
    Q_OBJECT
public:
    static constexpr int kPauseMs = 800;

    TypingPause(std::function<void()> check, QObject* parent);

    // Text changes in `edit` wait for the pause; leaving it, or Enter, ends the wait.
    void watch(QLineEdit* edit);
    // A change that waits for the pause (again).
    void restart();
    // Runs the check now; a wait in progress is over.
    void checkNow();
    // Runs the check now if a change is waiting for it.
    void flush();
    bool isPending() const { return timer_.isActive(); }

Q_SIGNALS:
    // After each check.
    void checked();

private:
    std::function<void()> check_;
    QTimer timer_;
};

}  // namespace tessary
