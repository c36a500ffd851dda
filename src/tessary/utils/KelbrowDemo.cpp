/*
 * Builds a window around one button row and logs the row's order, first while the window is being
 * built and again whenever the row emits orderChanged.
 */
#include "tessary/utils/KelbrowDemo.h"

#include "tessary/utils/Kelbrow.h"
#include "tessary/utils/KelbrowText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLoggingCategory>

namespace tessary {

// The module's logger. The demonstration's lines carry no prefix of their own.
Q_LOGGING_CATEGORY(lcKelbrow, "Kelbrow")

QStringList kelbrowDemoTexts()
{
    return {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Delta"),
            QStringLiteral("Omega")};
}

void on_order_changed(const QStringList& order)
{
    qCInfo(lcKelbrow).noquote() << QStringLiteral("Current order: %1").arg(listText(order));
}

std::unique_ptr<QFrame> buildKelbrowDemoWindow()
{
    auto window = std::make_unique<QFrame>();
    window->setWindowTitle(QStringLiteral("Draggable Buttons with Drop Indicator"));
    window->resize(600, 120);
    auto* windowLayout = new QHBoxLayout(window.get());

    // Created without a parent; addWidget below makes it a child of the window, which then owns
    // and deletes it.
    auto* row = new Kelbrow(kelbrowDemoTexts());
    row->setObjectName(QStringLiteral("kelbrow_demo_row"));
    // The row is also the context object, so the connection ends with it.
    QObject::connect(row, &Kelbrow::orderChanged, row, &on_order_changed);
    qCInfo(lcKelbrow).noquote() << QStringLiteral("Initial order: %1").arg(listText(row->get_order()));

    windowLayout->addWidget(row);
    return window;
}

}  // namespace tessary
