// The icon store: names, image sizes, fresh icons per call.

#include "utils/Belsk.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace {

using tessary::Belsk;

// An icon with no image or with several gives the invalid QSize(), which equals no size in the
// table.
QSize imageSize(const QIcon& icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.size() == 1 ? sizes.front() : QSize();
}

TEST(Belsk, EveryNameGivesItsImageAtItsSize)
{
    // 128 by 109 is not square, so swapped width and height would show.
    const std::pair<const char*, QSize> table[] = {
        {"windowIcon", {128, 109}}, {"user", {64, 64}}, {"settings", {64, 64}},
        {"explorer", {48, 48}},     {"extension", {64, 64}},
    };
    for (const auto& [name, size] : table) {
        SCOPED_TRACE(name);
        const std::optional<QIcon> icon = Belsk::get_icon(QString::fromLatin1(name));
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(imageSize(*icon), size);
        // Drawn on a transparent ground: the corner pixel is clear.
        EXPECT_EQ(icon->pixmap(size).toImage().pixelColor(0, 0).alpha(), 0);
    }
}

TEST(Belsk, OtherNamesGiveNoIcon)
{
    // Near misses in case and a trailing space: names must match exactly.
    for (const char* name : {"WindowIcon", "USER", "Explorer", "", "settings ", "folder"})
        EXPECT_FALSE(Belsk::get_icon(QString::fromLatin1(name)).has_value()) << name;
}

TEST(Belsk, EachCallDecodesANewIconOfTheSameImage)
{
    const QIcon first = *Belsk::get_icon(QStringLiteral("settings"));
    const QIcon second = *Belsk::get_icon(QStringLiteral("settings"));
    // Copies of one QIcon share a cache key, so different keys rule out a stored icon handed out
    // twice; the pixels are compared separately.
    EXPECT_NE(first.cacheKey(), second.cacheKey());
    EXPECT_EQ(first.pixmap(64, 64).toImage(), second.pixmap(64, 64).toImage());
}

// Unlike get_icon, which answers an unknown name with no value, icon_from_base64 returns a QIcon
// that is null.
TEST(Belsk, TextThatIsNoImageGivesTheEmptyIcon)
{
    EXPECT_TRUE(Belsk::icon_from_base64(QByteArrayLiteral("bm90IGFuIGltYWdl")).isNull());
    EXPECT_TRUE(Belsk::icon_from_base64(QByteArray()).isNull());
}

}  // namespace
