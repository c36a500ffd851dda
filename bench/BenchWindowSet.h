#pragma once
// What the window benchmarks share: the main window with its four views shown, holding one set.

#include "window/Brevant.h"
#include "graphics/dock/Dock.h"

#include <QCoreApplication>
#include <QSize>

#include <utility>

// The window at `size` with its four views shown, and one set in it: `image`, its three references
// (the same pixels) and `labels` as its map; the first image shown.
inline void showSetInWindow(tessary::BrevantClass& window, QSize size, const core::NdArray& image, const core::NdArray& labels)
{
    for (int i = 0; i < 20 && window.current_step < 7; ++i) QCoreApplication::processEvents();
    window.resize(size);
    window.show();
    for (graphics::Dock* dock : {window.dock_b, window.dock_c, window.dock_d}) dock->setVisible(true);
    QCoreApplication::processEvents();

    tessary::ImageRecord record;
    record.img_fn = QStringLiteral("bench.tif");
    record.loaded = true;
    record.img = image;
    record.ref1 = record.ref2 = record.ref3 = image;
    record.mask.set(QStringLiteral("Default"), labels);
    window.series().replaceSeries({std::move(record)});
    window._sync_image_navigation_ui(0);
    QCoreApplication::processEvents();
}
