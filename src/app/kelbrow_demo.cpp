// The button-row demonstration: one row of five buttons that the user reorders by drag and drop;
// the order is logged at start and after every drop.
#include "tessary/utils/KelbrowDemo.h"

#include <QApplication>
#include <QFrame>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const auto window = tessary::buildKelbrowDemoWindow();
    window->show();
    return app.exec();
}
