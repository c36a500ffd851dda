// The spare colour-map menu hands everything to the library's menu.

#include "tessary/utils/cindral.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(CindralColorMapMenu, ForwardsParentAndOptions)
{
    tessary::ColorMapMenu orphan;
    EXPECT_EQ(orphan.parentWidget(), nullptr);
    // Only direct children are searched, so a sub-menu has to hang on the menu itself to count,
    // here and for the grouped menu below.
    EXPECT_TRUE(orphan.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).isEmpty());

    QWidget parent;
    tessary::ColorMapMenu grouped(&parent, graphics::ColorMapMenuOptions{true});
    EXPECT_EQ(grouped.parentWidget(), &parent);
    EXPECT_FALSE(grouped.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).isEmpty());   // sub-menus, as the base makes them
    QSignalSpy chosen(&grouped, &graphics::ColorMapMenu::sigColorMapTriggered);
    // The spy is attached before this trigger because it records only signals emitted after its
    // construction.
    grouped.actionFor(QStringLiteral("CET-L1"))->trigger();
    // A fatal check, since reading the first recorded signal below needs one to exist.
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<graphics::ColorMap>().name(), QStringLiteral("CET-L1"));
}
