#pragma once
// Status texts that a stroke would change at every stamp. Each new text re-lays-out the status bar,
// which costs more than the stamp itself on a small image; a text paced here changes at most once
// per frame, and the stroke's end shows its last one.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class QLabel;

namespace tessary {

class BrevantClass;

// A label's text, set at most once per frame: the first text of a frame shows at once, later ones
// wait for the frame's end, where only the latest is shown. A text that other code put on the label
// in the meantime is not overwritten by a waiting one.
class PacedStatusText : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    PacedStatusText(QLabel* label, QObject* parent);

    void show(const QString& text);       // at most once per frame
    void showNow(const QString& text);    // at once; a text still waiting is dropped
    void showWaiting();                   // a waiting text at once (a stroke has ended)

private:
    void put(const QString& text);
    void onFrameEnd();

    QPointer<QLabel> label_;
    QTimer frame_;
    std::optional<QString> waiting_;
    QString shown_;   // what this put on the label last
};

// The window's label-percentage text (`status_label_percent`), paced; created on first use.
PacedStatusText& labelPercentTextOf(BrevantClass& window);

}  // namespace tessary
