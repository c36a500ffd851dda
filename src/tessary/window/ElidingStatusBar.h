#pragma once
// The window's status bar. A message longer than the room left of the permanent fields is shown
// shortened in its middle (its start and its end, where a file name is, stay), with the whole text
// as the status bar's tooltip; currentMessage() is always the whole text.

#include <QStatusBar>
#include <QString>

namespace tessary {

class ElidingStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit ElidingStatusBar(QWidget* parent = nullptr);

    // The message as it is drawn now ("" for none).
    QString shownMessage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the message is drawn: from the left edge to the first permanent field.
    QRect messageRect() const;
    void updateTip();
};

}  // namespace tessary
