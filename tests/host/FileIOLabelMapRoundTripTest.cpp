// Label maps written by the file module come back exactly: maps (names, order, values), notes and,
// for TIFF, the colour table; in all three forms.

#include "FileIOTestData.h"

#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"

#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using core::LabelMapDict;
using core::NdArray;
using host::FileIO;
namespace records = host::records;

namespace {

// Names out of alphabetical order, one with blanks and non-ASCII letters.
LabelMapDict threeMaps(int height = 37, int width = 53)
{
    // The last argument of paintedMap differs for each map, so that maps returned in the wrong
    // order or under the wrong name do not compare equal.
    LabelMapDict maps;
    maps.set(QStringLiteral("Default"), fileiotest::paintedMap(height, width, 1));
    maps.set(QStringLiteral("vessels"), fileiotest::paintedMap(height, width, 2));
    maps.set(QStringLiteral("Ödem – Läsion"), fileiotest::paintedMap(height, width, 3));
    return maps;
}

NdArray stackOf(const LabelMapDict& maps)
{
    // The first map gives the size of every page, so the dictionary must not be empty and all maps
    // must share that size.
    const NdArray& first = maps.at(0).second;
    NdArray stack(core::DType::UInt8, {static_cast<std::int64_t>(maps.size()), first.dim(0), first.dim(1)});
    std::int64_t k = 0;
    // The offset counts elements and the copy counts bytes, which agree because the maps hold one
    // byte per pixel. For 37 x 53 maps the pages start at 0, 1961 and 3922.
    for (const auto& [name, map] : maps)
        std::memcpy(static_cast<std::uint8_t*>(stack.data()) + k++ * map.size(), map.data(), map.nbytes());
    return stack;
}

void expectSameMaps(const LabelMapDict& expected, const std::optional<LabelMapDict>& actual)
{
    // A failed ASSERT leaves this helper but not the test that called it. The checks stand in this
    // order because the loop indexes the result, which needs a value and equally many maps.
    ASSERT_TRUE(actual.has_value());
    ASSERT_EQ(actual->keys(), expected.keys());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(actual->at(i).second.equals(expected.at(i).second)) << expected.at(i).first.toStdString();
}

// Holds what an encoding could spoil: the "@" that parts the notes, quotes and a line break that
// JSON must escape, and letters outside Latin-1.
const QString kNotes = QStringLiteral("Poor@blurry @ edge; Gefäß, 血管, \"quoted\"\nsecond line");

class LabelMapRoundTrip : public testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // A single map goes to the writer as a plain H x W array and several as an N x H x W stack, so
    // tests of one map cover the two-dimensional path. The names come from the same dictionary and
    // therefore match the pages in order.
    void writeTiff(const QString& file, const LabelMapDict& maps, const core::LabelColorTable& colours, const QString& notes)
    {
        const NdArray data = maps.size() == 1 ? maps.at(0).second : stackOf(maps);
        FileIO::write_stack_image_file(path(file), data, colours, records::tiffDescription(notes, maps.keys()));
    }
    QTemporaryDir dir;
};

TEST_F(LabelMapRoundTrip, EveryFormGivesBackMapsInOrderAndNotes)
{
    const LabelMapDict maps = threeMaps();
    writeTiff(QStringLiteral("a_lmp.tiff"), maps, core::LabelColorTable(), kNotes);
    FileIO::write_vrk_file(path(QStringLiteral("a_lmp.vrk")), records::vrkRecord(maps, {}, kNotes));
    FileIO::write_json_file(path(QStringLiteral("a_ungradable.json")), records::jsonRecord(maps, kNotes));

    for (const QString& file : {QStringLiteral("a_lmp.tiff"), QStringLiteral("a_lmp.vrk"), QStringLiteral("a_ungradable.json")}) {
        SCOPED_TRACE(file.toStdString());
        // The notes and maps must be the same whether the caller leaves the application name to
        // its default or passes it.
        for (const QString& app : {QString(), QStringLiteral("Tessary")}) {
            const auto [read, notes] = app.isNull() ? FileIO::read_label_map(path(file)) : FileIO::read_label_map(path(file), app);
            expectSameMaps(maps, read);
            EXPECT_EQ(notes, kNotes);
        }
    }
}

TEST_F(LabelMapRoundTrip, OneMapIsOnePageAndSeveralAreAStack)
{
    LabelMapDict one;
    one.set(QStringLiteral("Default"), fileiotest::paintedMap(20, 30, 7));
    writeTiff(QStringLiteral("one.tiff"), one, core::LabelColorTable(), QString());
    const auto [maps, notes] = FileIO::read_label_map(path(QStringLiteral("one.tiff")));
    expectSameMaps(one, maps);
    EXPECT_EQ(notes, QString());

    // An N x H x W stack with N = 1 is one map too.
    FileIO::write_stack_image_file(path(QStringLiteral("stack1.tiff")), stackOf(one), core::LabelColorTable(),
                                   records::tiffDescription(QString(), one.keys()));
    expectSameMaps(one, FileIO::read_label_map(path(QStringLiteral("stack1.tiff"))).maps);

    // Large enough for several strips per page.
    const LabelMapDict big = threeMaps(700, 1100);
    // A page of 700 x 1100 is 770,000 bytes, so the reader has to put strips together in the right
    // places.
    writeTiff(QStringLiteral("big.tiff"), big, core::LabelColorTable(), kNotes);
    expectSameMaps(big, FileIO::read_label_map(path(QStringLiteral("big.tiff"))).maps);
}

TEST_F(LabelMapRoundTrip, TiffCarriesColourTableCutOrPaddedTo256AndDescriptionInOrder)
{
    std::vector<core::LabelColorTable::Row> rows(300);
    // The three columns run differently, so swapped channels or shifted rows show up: row 1 is {1,
    // 7, 254} and row 255 is {255, 249, 0}.
    for (int k = 0; k < 300; ++k) rows[static_cast<std::size_t>(k)] = {k % 256, (k * 7) % 256, 255 - k % 256};
    const core::LabelColorTable longTable(rows);
    const LabelMapDict maps = threeMaps();
    writeTiff(QStringLiteral("long.tiff"), maps, longTable, kNotes);

    const host::LabelMapFileContents contents = FileIO::load_label_map_file(path(QStringLiteral("long.tiff")));
    ASSERT_TRUE(contents.colormap.has_value());
    // An 8-bit palette has 256 entries, so rows 256 to 299 cannot be stored and are dropped; the
    // loop below compares those that remain.
    ASSERT_EQ(contents.colormap->rowCount(), 256);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(contents.colormap->row(k), longTable.row(k)) << k;

    // The description record, keys in the order written.
    const core::ValueDict* record = contents.record.dict();
    ASSERT_NE(record, nullptr);
    QStringList keys;
    // The entries are visited in stored order, not sorted, so this also checks that the reader
    // keeps the order of the JSON text.
    for (const auto& entry : *record) keys << std::get<QString>(entry.first);
    EXPECT_EQ(keys, (QStringList{"notes", "map_names", "total_maps", "app_name"}));
    EXPECT_EQ(*contents.record.item(QStringLiteral("app_name"))->text(), QStringLiteral("tessary"));
    EXPECT_EQ(std::get<std::int64_t>(contents.record.item(QStringLiteral("total_maps"))->v), 3);

    const core::LabelColorTable shortTable = core::LabelColorTable::fromLabels({{"a", QColor(10, 20, 30), ""}});
    writeTiff(QStringLiteral("short.tiff"), maps, shortTable, kNotes);
    const auto padded = FileIO::load_label_map_file(path(QStringLiteral("short.tiff"))).colormap;
    ASSERT_TRUE(padded.has_value());
    // The file must hold 256 colours, yet a table made from one label has to compare equal to what
    // was written after the padding.
    EXPECT_EQ(*padded, shortTable);
}

TEST_F(LabelMapRoundTrip, OtherTiffReadersSeeAnEightBitPaletteImage)
{
    const LabelMapDict maps = threeMaps();
    const core::LabelColorTable colours = core::LabelColorTable::fromLabels({{"a", QColor(200, 10, 10), ""}, {"b", QColor(0, 250, 0), ""}});
    writeTiff(QStringLiteral("x_lmp.tiff"), maps, colours, kNotes);

    // Qt's own TIFF plugin, a reader independent of ours.
    QImageReader reader(path(QStringLiteral("x_lmp.tiff")), "tiff");
    EXPECT_EQ(reader.imageCount(), 3);
    const QImage page = reader.read();
    ASSERT_FALSE(page.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(page.format(), QImage::Format_Indexed8);
    EXPECT_EQ(page.size(), QSize(53, 37));
    EXPECT_EQ(page.colorTable().size(), 256);
    // The first label's colour belongs to pixel value 1, so the palette index is the label value
    // itself.
    EXPECT_EQ(page.colorTable().at(1), qRgb(200, 10, 10));
    const NdArray& first = maps.at(0).second;
    // QImage aligns each row to four bytes, here 56 for a width of 53, while the array has no
    // gaps. The rows are therefore compared one by one, 53 bytes each.
    for (int y = 0; y < page.height(); ++y)
        ASSERT_EQ(std::memcmp(page.constScanLine(y), first.ptr<std::uint8_t>() + y * 53, 53), 0) << y;

    TIFF* tif = TIFFOpen(path(QStringLiteral("x_lmp.tiff")).toUtf8().constData(), "r");
    ASSERT_NE(tif, nullptr);
    char* text = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text));
    // The text belongs to libtiff and goes away with TIFFClose, so it is copied first.
    const QByteArray description(text);
    std::uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tif);
    EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
    EXPECT_TRUE(description.startsWith("{\"notes\":\"Poor@blurry")) << description.toStdString();
    // ASCII JSON, so that readers taking the tag for Latin-1 (as its type says) see the same text.
    EXPECT_TRUE(std::all_of(description.begin(), description.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_TRUE(description.contains("Gef\\u00e4\\u00df, \\u8840\\u7ba1")) << description.toStdString();
    EXPECT_TRUE(description.contains("\"\\u00d6dem \\u2013 L\\u00e4sion\"")) << description.toStdString();
}

// A map alone whose name is the key of the array form must not turn the maps into an array.
TEST_F(LabelMapRoundTrip, MapNamedLikeTheArrayFormComesBack)
{
    // "$ndarray" marks an array in the JSON form and "$array" in the VRK form. The names with more
    // dollar signs check that whatever keeps such keys apart can itself be undone without
    // confusing a name with its neighbour.
    for (const char* name : {"$array", "$ndarray", "$$array", "$$ndarray", "$$$ndarray", "ndarray", "$"}) {
        LabelMapDict maps;
        maps.set(QString::fromLatin1(name), fileiotest::paintedMap(6, 7, 1));
        for (const QString& file : {QStringLiteral("t_lmp.tiff"), QStringLiteral("t_lmp.vrk"), QStringLiteral("t_ungradable.json")}) {
            SCOPED_TRACE(std::string(name) + " in " + file.toStdString());
            fileiotest::writeLabelMapFile(path(file), maps, QStringLiteral("n"));
            const auto [read, notes] = FileIO::read_label_map(path(file));
            expectSameMaps(maps, read);
            EXPECT_EQ(notes, QStringLiteral("n"));
        }
    }
    // The whole record too: a one-key dictionary anywhere in it.
    const core::Value record(core::ValueDict{{QStringLiteral("$ndarray"), core::Value(core::ValueDict{{QStringLiteral("$array"), core::Value(3)}})}});
    // Both markers are nested here as ordinary keys, each alone in its dictionary, the shape in
    // which a reader would take them for an array.
    FileIO::write_json_file(path(QStringLiteral("r.json")), record);
    FileIO::write_vrk_file(path(QStringLiteral("r.vrk")), record);
    for (const core::Value& back : {FileIO::read_json_file(path(QStringLiteral("r.json"))), FileIO::read_vrk_file(path(QStringLiteral("r.vrk")))}) {
        const core::Value* outer = back.item(QStringLiteral("$ndarray"));
        ASSERT_NE(outer, nullptr);
        const core::Value* inner = outer->item(QStringLiteral("$array"));
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(std::get<std::int64_t>(inner->v), 3);
    }
}

TEST_F(LabelMapRoundTrip, VrkKeepsTheWholeRecordWithLabels)
{
    const core::LabelList labels = {{QStringLiteral("Vessel"), QColor(255, 0, 0), QStringLiteral("retinal vessels")},
                                    {QStringLiteral("Ödem"), QColor(1, 2, 3), QString()}};
    const LabelMapDict maps = threeMaps();
    FileIO::write_vrk_file(path(QStringLiteral("r.vrk")), records::vrkRecord(maps, labels, kNotes));

    const core::Value record = FileIO::read_vrk_file(path(QStringLiteral("r.vrk")));
    // The record is wrapped in an outer dictionary under the application's key, so the maps,
    // labels and notes lie one level down.
    const core::Value* inner = record.item(QStringLiteral("tessary"));
    ASSERT_NE(inner, nullptr);
    QStringList keys;
    for (const auto& entry : *inner->dict()) keys << std::get<QString>(entry.first);
    EXPECT_EQ(keys, (QStringList{"maps", "labels", "notes"}));
    EXPECT_EQ(records::labelsFromValue(*inner->item(QStringLiteral("labels"))), labels);
}

TEST_F(LabelMapRoundTrip, RecordsKeepEveryKindOfValue)
{
    NdArray floats(core::DType::Float32, {2, 3});
    floats.at<float>({1, 2}) = -2.5f;
    NdArray wide(core::DType::UInt16, {4});
    wide.at<std::uint16_t>({3}) = 65535;
    // The keys are deliberately not alphabetical, 2^40 needs more than 32 bits, and 0.25 is exact
    // in binary, so equality can be asked of every value.
    const core::Value record(core::ValueDict{
        {QStringLiteral("z"), core::Value(true)},
        {QStringLiteral("a"), core::Value(std::int64_t{1} << 40)},
        {QStringLiteral("m"), core::Value(0.25)},
        {QStringLiteral("none"), core::Value()},
        {QStringLiteral("list"), core::Value(core::ValueList{floats, wide, NdArray(core::DType::UInt8, {0, 5})})}});

    for (const QString& file : {QStringLiteral("r.vrk"), QStringLiteral("r.json")}) {
        SCOPED_TRACE(file.toStdString());
        file.endsWith(".vrk") ? FileIO::write_vrk_file(path(file), record) : FileIO::write_json_file(path(file), record);
        const core::Value back = file.endsWith(".vrk") ? FileIO::read_vrk_file(path(file)) : FileIO::read_json_file(path(file));
        QStringList keys;
        for (const auto& entry : *back.dict()) keys << std::get<QString>(entry.first);
        EXPECT_EQ(keys, (QStringList{"z", "a", "m", "none", "list"}));
        EXPECT_EQ(std::get<bool>(back.item(QStringLiteral("z"))->v), true);
        EXPECT_EQ(std::get<std::int64_t>(back.item(QStringLiteral("a"))->v), std::int64_t{1} << 40);
        EXPECT_EQ(std::get<double>(back.item(QStringLiteral("m"))->v), 0.25);
        EXPECT_TRUE(back.item(QStringLiteral("none"))->isNone());
        const core::ValueList& list = *back.item(QStringLiteral("list"))->list();
        ASSERT_EQ(list.size(), 3u);
        EXPECT_TRUE(list[0].array()->equals(floats));
        EXPECT_TRUE(list[1].array()->equals(wide));
        // An array without elements has no data to compare, but its shape must survive: {0, 5}
        // must not collapse to a plain empty array.
        EXPECT_EQ(list[2].array()->shape(), (NdArray::Shape{0, 5}));
    }
}

TEST_F(LabelMapRoundTrip, JsonWithArraysAsNestedListsIsRead)
{
    fileiotest::writeBytes(path(QStringLiteral("n.json")),
                           R"({"maps": {"b": [[0, 1, 2], [3, 4, 5]], "a": [[300, -1]]}, "notes": "Good@ok"})");
    const auto [maps, notes] = FileIO::read_label_map(path(QStringLiteral("n.json")));
    ASSERT_TRUE(maps.has_value());
    EXPECT_EQ(maps->keys(), (QStringList{"b", "a"}));
    // Every value from 0 to 5 fits a byte, so this list becomes UInt8. The type is chosen for each
    // map separately: 300 and -1 in "a" do not affect "b".
    EXPECT_EQ(maps->at(0).second.dtype(), core::DType::UInt8);
    EXPECT_EQ(maps->at(0).second.shape(), (NdArray::Shape{2, 3}));
    EXPECT_EQ(maps->at(0).second.at<std::uint8_t>({1, 2}), 5);
    // Out of 8-bit range: kept as they are, for the window's normalisation to decide.
    EXPECT_EQ(maps->at(1).second.dtype(), core::DType::Int64);
    EXPECT_EQ(notes, QStringLiteral("Good@ok"));
}

TEST_F(LabelMapRoundTrip, WritingAgainReplacesTheFile)
{
    LabelMapDict first = threeMaps();
    LabelMapDict second;
    second.set(QStringLiteral("only"), fileiotest::paintedMap(37, 53, 9));
    // The first file has three pages and the second one, both under the same name, so pages, names
    // or notes left from the first would show in the result.
    writeTiff(QStringLiteral("s.tiff"), first, core::LabelColorTable(), QStringLiteral("first"));
    writeTiff(QStringLiteral("s.tiff"), second, core::LabelColorTable(), QStringLiteral("second"));
    const auto [maps, notes] = FileIO::read_label_map(path(QStringLiteral("s.tiff")));
    expectSameMaps(second, maps);
    EXPECT_EQ(notes, QStringLiteral("second"));
    // The directory must list the one target file, so writing twice may leave no second file
    // beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"s.tiff"});
}

}  // namespace
