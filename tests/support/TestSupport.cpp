/*
 * Test code queues answers in `answers`, hands a ScriptedPrompts to the code under test and reads
 * `calls` afterwards. A prompt is recorded before its answer is looked up, so it shows in `calls`
 * even when no answer was left. The two waits run a nested event loop in the calling thread, so
 * queued slots and timers of that thread run inside them and may change or delete objects the
 * caller holds.
 */
#include "TestSupport.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <numeric>

namespace testsupport {

// Nullopt means the queue has run out. A null QVariant is still an answer: it is used up and
// handed on.
std::optional<QVariant> ScriptedPrompts::next()
{
    if (answers.empty()) return std::nullopt;
    QVariant v = answers.front();
    answers.pop_front();
    return v;
}

QMessageBox::StandardButton ScriptedPrompts::message(QWidget*, QMessageBox::Icon icon, const QString& title,
                                                     const QString& text, QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton)
{
    calls.push_back({QStringLiteral("message"), title, text, icon});
    // The answer is returned even if `buttons` does not offer it.
    if (auto v = next()) return static_cast<QMessageBox::StandardButton>(v->toInt());
    // Unanswered, Save|Discard|Cancel gives Cancel, Yes|No gives No and Ok alone gives Ok; the
    // default button plays no part.
    if (buttons.testFlag(QMessageBox::Cancel)) return QMessageBox::Cancel;
    if (buttons.testFlag(QMessageBox::No)) return QMessageBox::No;
    return QMessageBox::Ok;
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& caption, const QString&, const QString&)
{
    calls.push_back({QStringLiteral("openFileName"), caption, {}});
    auto v = next();
    return v ? v->toString() : QString();
}

QStringList ScriptedPrompts::openFileNames(QWidget*, const QString& caption, const QString&, const QString&)
{
    calls.push_back({QStringLiteral("openFileNames"), caption, {}});
    auto v = next();
    return v ? v->toStringList() : QStringList();
}

QString ScriptedPrompts::saveFileName(QWidget*, const QString& caption, const QString&, const QString&)
{
    calls.push_back({QStringLiteral("saveFileName"), caption, {}});
    auto v = next();
    return v ? v->toString() : QString();
}

QString ScriptedPrompts::existingDirectory(QWidget*, const QString& caption, const QString&)
{
    calls.push_back({QStringLiteral("existingDirectory"), caption, {}});
    auto v = next();
    return v ? v->toString() : QString();
}

std::optional<QString> ScriptedPrompts::text(QWidget*, const QString& title, const QString& label, const QString&)
{
    calls.push_back({QStringLiteral("text"), title, label});
    auto v = next();
    // A queued QVariant() cancels this one box while later answers stay in place.
    if (!v || v->isNull()) return std::nullopt;
    return v->toString();
}

std::optional<QColor> ScriptedPrompts::color(QWidget*, const QColor&, const QString& title)
{
    calls.push_back({QStringLiteral("color"), title, {}});
    auto v = next();
    if (!v || !v->canConvert<QColor>()) return std::nullopt;
    return v->value<QColor>();
}

int ScriptedPrompts::execDialog(QDialog* dialog)
{
    calls.push_back({QStringLiteral("dialog"), dialog ? dialog->windowTitle() : QString(), {}});
    // Returns before next(), so a handled dialog leaves the queue untouched for the prompts after
    // it.
    if (onDialog) return onDialog(dialog);
    auto v = next();
    return v ? v->toInt() : int(QDialog::Rejected);
}

int ScriptedPrompts::choice(QWidget*, const QString& title, const QString& text, const QStringList&)
{
    calls.push_back({QStringLiteral("choice"), title, text});
    auto v = next();
    return v ? v->toInt() : -1;
}

bool serveEventsUntilFinished(QThread* thread, int timeoutMs)
{
    // A slot run by the loop may delete the thread; the pointer then turns null, which counts as
    // ended.
    const QPointer<QThread> watched = thread;
    if (!watched) return true;
    QEventLoop loop;
    // Connected before isFinished() is asked: if the thread ends between that check and exec(),
    // the queued quit waits as an event until the loop runs. A direct quit would come too early
    // and be lost.
    QObject::connect(watched, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(watched, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!watched->isFinished()) loop.exec();
    // Once it has said it finished, it ends without needing anything more from this thread.
    return !watched || watched->wait(5000);
}

bool serveEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    // A condition that already holds returns without serving any event.
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, so a condition met just as the time ran out still counts. `done` is called
    // many times and should only look.
    return done();
}

EventLoopStallMeter::EventLoopStallMeter()
{
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    // The connection ends with timer_, a member, so `this` is valid whenever the lambda runs.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // restart() returns the milliseconds since the last turn and begins the next gap. After
        // 150 ms of blocking it gives about 150, but only once the loop turns again.
        longest_ = std::max(longest_, sinceLast_.restart());
    });
}

void EventLoopStallMeter::start()
{
    longest_ = 0;
    // Must run before the first timeout, since restart() needs a started clock.
    sinceLast_.start();
    timer_.start();
}

core::NdArray counting(core::DType dtype, core::NdArray::Shape shape)
{
    // Filled as Int32 because iota writes through an int32 pointer; only the finished array is
    // cast.
    core::NdArray a(core::DType::Int32, std::move(shape));
    std::iota(a.ptr<std::int32_t>(), a.ptr<std::int32_t>() + a.size(), 0);
    return a.astype(dtype);
}

}  // namespace testsupport
