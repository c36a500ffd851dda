/*
 * Each text put on the label starts a single-shot timer; texts arriving before it fires overwrite
 * one waiting slot, which is emptied when it does.
 */
#include "window/BrevantStatusPacing.h"

#include "window/Brevant.h"

#include <QLabel>

namespace tessary {

PacedStatusText::PacedStatusText(QLabel* label, QObject* parent) : QObject(parent), label_(label)
{
    frame_.setSingleShot(true);
    frame_.setInterval(kFrameMs);
    frame_.setTimerType(Qt::PreciseTimer);
    connect(&frame_, &QTimer::timeout, this, &PacedStatusText::onFrameEnd);
}

void PacedStatusText::show(const QString& text)
{
    // With texts at 0, 5 and 10 ms, the first shows at once, the third at about 16 ms and the
    // second never.
    if (frame_.isActive()) waiting_ = text;
    else put(text);
}

void PacedStatusText::showNow(const QString& text)
{
    waiting_.reset();
    put(text);
}

void PacedStatusText::showWaiting()
{
    if (!waiting_) return;
    const QString text = *std::exchange(waiting_, std::nullopt);
    // Another text shown meanwhile (another image's) is newer than the one that waited.
    if (label_ && label_->text() == shown_) put(text);
}

void PacedStatusText::put(const QString& text)
{
    if (label_) label_->setText(text);
    shown_ = text;
    // Restarts a running timer, so a text put mid-frame also gets a full frame.
    frame_.start();   // the frame in which a text was shown
}

void PacedStatusText::onFrameEnd() { showWaiting(); }

PacedStatusText& labelPercentTextOf(BrevantClass& window)
{
    // Being the window's child, the pacer is found again here and deleted with the window.
    if (auto* paced = window.findChild<PacedStatusText*>(QString(), Qt::FindDirectChildrenOnly)) return *paced;
    return *new PacedStatusText(window.status_label_percent, &window);
}

}  // namespace tessary
