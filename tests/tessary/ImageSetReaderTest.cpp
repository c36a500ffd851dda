#include "series/ImageSetReader.h"
#include "support/TestSupport.h"

#include "core/NdArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using core::DType;
using core::NdArray;

namespace {

using testsupport::counting;

// Readers that give `image` and, for any label-map path, `maps`.
tessary::ImageSetReaders readersOf(const NdArray& image, const core::LabelMapDict& maps)
{
    tessary::ImageSetReaders readers;
    readers.readImage = [image](const QString&) { return image; };
    readers.readLabelMaps = [maps](const QString&) { return tessary::ImageSetReaders::LabelMaps{maps, QString(), std::nullopt, false, {}}; };
    return readers;
}

}  // namespace

// A read set keeps the maps its file gave when they already fit the image: a large map file then
// costs no second copy while it is read. Maps of another type or layout are converted, in order.
TEST(ImageSetReader, FittingMapsFromTheFileAreKeptOthersAreConverted)
{
    const NdArray image = counting(DType::UInt16, {6, 4});
    core::LabelMapDict fromFile;
    fromFile.set("fits", counting(DType::UInt8, {6, 4}));
    fromFile.set("wide", counting(DType::UInt16, {6, 4}));
    fromFile.set("channels", counting(DType::UInt8, {6, 4, 3}));
    fromFile.set("columns", counting(DType::UInt8, {6, 4, 2}).channel(1));   // fits in shape, not in memory
    fromFile.set("other shape", counting(DType::UInt8, {3, 3}));
    const core::LabelMapDict given = fromFile;   // the same buffers, to compare with

    tessary::ImageRecord record;
    record.img_fn = QStringLiteral("scan.tif");
    record.mask_fn = QStringLiteral("scan_lmp.tiff");
    tessary::readImageSet(record, readersOf(image, fromFile));
    fromFile = {};

    // A map that does not fit is neither shown nor kept to be saved (as zeros it would replace what it holds).
    ASSERT_EQ(record.mask.keys(), (QStringList{"fits", "wide", "channels", "columns"}));
    EXPECT_TRUE(record.mask.find("fits")->sharesBufferWith(*given.find("fits")));
    EXPECT_TRUE(record.mask.find("wide")->equals(counting(DType::UInt8, {6, 4})));
    EXPECT_TRUE(record.mask.find("channels")->equals(counting(DType::UInt8, {6, 4, 3}).channel(0)));
    EXPECT_TRUE(record.mask.find("columns")->equals(*given.find("columns")));
    EXPECT_TRUE(record.mask.find("columns")->isContiguous());
    EXPECT_EQ(record.label_file_problem, QStringLiteral("its maps do not fit the image of shape (6, 4): other shape (3, 3)"));
    for (const char* converted : {"wide", "channels", "columns"}) {
        EXPECT_EQ(record.mask.find(converted)->dtype(), DType::UInt8) << converted;
        EXPECT_FALSE(record.mask.find(converted)->sharesBufferWith(*given.find(converted))) << converted;
    }
    // What the file gave is left as it was.
    EXPECT_TRUE(given.find("wide")->equals(counting(DType::UInt16, {6, 4})));
}

// The read measures the image's range of values (off the GUI thread), so that showing it looks the
// levels up; a reference without a file of its own shows the image and has the same range.
TEST(ImageSetReader, TheImageComesWithItsRangeOfValues)
{
    tessary::ImageRecord record;
    record.img_fn = QStringLiteral("scan.tif");
    record.ref1_fn = QStringLiteral("missing.tif");
    tessary::readImageSet(record, readersOf(counting(DType::UInt16, {6, 4}), {}));
    ASSERT_TRUE(record.usable());
    ASSERT_TRUE(record.img.rememberedRange());
    EXPECT_EQ(record.img.rememberedRange()->low, 0.0);
    EXPECT_EQ(record.img.rememberedRange()->high, 23.0);
    ASSERT_TRUE(record.ref1 && record.ref1->rememberedRange());
    EXPECT_EQ(record.ref1->rememberedRange()->high, 23.0);
}
