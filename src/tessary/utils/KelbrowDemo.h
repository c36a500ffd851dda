#pragma once
// The button-row demonstration: a window with one row of five buttons that logs the row's order at
// start and after every drop. The program in src/app/kelbrow_demo.cpp shows it; the extension never
// builds it.

#include <QStringList>

#include <memory>

class QFrame;

namespace tessary {

class Kelbrow;

// The demonstration's button texts, left to right.
QStringList kelbrowDemoTexts();

// Builds the window (not yet shown) and logs "Initial order: [...]". Its row is a child of the
// window, named "kelbrow_demo_row".
std::unique_ptr<QFrame> buildKelbrowDemoWindow();

// Logs "Current order: [...]" for `order`.
void on_order_changed(const QStringList& order);

}  // namespace tessary
