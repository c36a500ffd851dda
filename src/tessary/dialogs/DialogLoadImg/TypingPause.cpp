/*
 * Delays a check until typing pauses: each text change restarts the single-shot timer, and the end
 * of editing runs a check that is still waiting.
 */
#include "tessary/dialogs/DialogLoadImg/TypingPause.h"

#include <QLineEdit>

namespace tessary {

TypingPause::TypingPause(std::function<void()> check, QObject* parent) : QObject(parent), check_(std::move(check))
{
    timer_.setSingleShot(true);
    timer_.setInterval(kPauseMs);
    connect(&timer_, &QTimer::timeout, this, &TypingPause::checkNow);
}

void TypingPause::watch(QLineEdit* edit)
{
    connect(edit, &QLineEdit::textChanged, this, &TypingPause::restart);
    connect(edit, &QLineEdit::editingFinished, this, &TypingPause::flush);
}

void TypingPause::restart()
{
    timer_.start();
}

void TypingPause::checkNow()
{
    // Stopped first, so that a direct call is not followed by a second, timed check.
    timer_.stop();
    check_();
    Q_EMIT checked();
}

void TypingPause::flush()
{
    if (isPending()) checkNow();
}

}  // namespace tessary
