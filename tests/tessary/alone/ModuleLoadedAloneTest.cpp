// One module of the extension built alone into a program, with the lower layers it needs and no other
// module of the extension: the graphics "background" option this program finds before any test code
// runs was set by that module's own load-time set-up. In the whole test program several modules set
// the same colour, so there a module that forgot would go unnoticed.
#include "graphics/GraphicsOptions.h"

#include <QColor>

#include <gtest/gtest.h>

TEST(LoadedAlone, SetsTheBackgroundOption)
{
    // #151515 at an alpha of 60, written as #AARRGGBB
    EXPECT_EQ(graphics::backgroundOption().name(QColor::HexArgb).toStdString(), "#3c151515");
}
