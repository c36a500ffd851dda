// Damaged and hostile files give a clear error (throwing forms) or none (the readers the window
// calls), never a crash or a huge allocation.

#include "FileIOTestData.h"

#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"

#include "core/LogCapture.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using core::NdArray;
using host::FileIO;
namespace records = host::records;

namespace {

// Google Test builds a new fixture for each test, so every test starts with an empty temporary
// directory that is removed with it. Tests write a damaged file by bare name through path() and
// hand that same name to expectRefused.
class HostileFiles : public testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // The reader the window calls gives none; the throwing form says why, naming the file.
    void expectRefused(const QString& file, const std::string& reason)
    {
        // The helper runs many times inside loops over cases, so the trace puts the file name into
        // each failure, which would otherwise show just a line of this helper.
        SCOPED_TRACE(file.toStdString());
        core::LogCapture log;
        EXPECT_FALSE(FileIO::read_label_map(path(file)).maps.has_value());
        // Checked before the throwing form runs, so the warning can come only from the
        // read_label_map call above.
        EXPECT_TRUE(log.contains(file)) << "no warning names the file";
        try {
            FileIO::load_label_map_file(path(file));
            // Reached only when the load returns normally. An exception of another type is not
            // caught here and fails the test as well, so the error has to be a FileIOError.
            ADD_FAILURE() << "no error";
        } catch (const host::FileIOError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("Cannot read label map file"), std::string::npos) << text;
            // The reason is matched as a part of the message, so the cases need not repeat its
            // whole wording. Distinct reasons matter: they show that a file was stopped by the
            // check it was built for and not by an earlier one.
            EXPECT_NE(text.find(reason), std::string::npos) << text;
        }
    }

    QTemporaryDir dir;
};

// Both maps have the same size, because TruncatedFilesOfEveryForm copies them into one 2 x 120 x
// 90 stack. The order of insertion, "Default" and then "vessels", is the order in which the keys
// are compared after reading.
core::LabelMapDict twoMaps()
{
    core::LabelMapDict maps;
    maps.set(QStringLiteral("Default"), fileiotest::paintedMap(120, 90, 1));
    maps.set(QStringLiteral("vessels"), fileiotest::paintedMap(120, 90, 2));
    return maps;
}

// A minimal little-endian TIFF: one page whose tags claim what the caller says, with 16 data bytes.
// `description`, when given, is four characters without the closing NUL (libtiff warns and mends it).
QByteArray tinyTiff(std::uint32_t width, std::uint32_t height, std::uint16_t compression, const char* description = nullptr)
{
    // One directory entry before it is encoded. The value is kept as 32 bits whatever the type and
    // is narrowed when written, so a caller's width or height can be any 32-bit claim.
    struct Entry { std::uint16_t tag, type; std::uint32_t count, value; };
    const std::uint32_t dataOffset = 8;
    // TIFF wants the entries in ascending tag order. Rows per strip equal the claimed height, so
    // the page is a single strip, and its byte count stays 16 whatever width and height say. That
    // gap between claim and data is what the tests use.
    std::vector<Entry> entries = {{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8}, {259, 3, 1, compression},
                                  {262, 3, 1, 1}, {273, 4, 1, dataOffset}, {277, 3, 1, 1}, {278, 4, 1, height}, {279, 4, 1, 16}};
    // Position 5 lies between tags 262 and 273 and so keeps the ascending order. Four characters
    // fit into the entry's own value field, so no offset is needed; loading them as little-endian
    // makes the later little-endian store put them out in their original order.
    if (description) entries.insert(entries.begin() + 5, {270, 2, 4, qFromLittleEndian<std::uint32_t>(description)});
    QByteArray bytes("II*\0", 4);
    bytes.append(4, '\0');
    bytes.append(16, '\x01');
    // The header's bytes 4 to 7 must hold the offset of the first directory. It is known only now,
    // after the 8 header bytes and 16 data bytes: 24, an even offset as TIFF asks.
    qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(bytes.size()), bytes.data() + 4);
    char buffer[12];
    qToLittleEndian<std::uint16_t>(static_cast<std::uint16_t>(entries.size()), buffer);
    bytes.append(buffer, 2);
    for (const Entry& e : entries) {
        qToLittleEndian<std::uint16_t>(e.tag, buffer);
        qToLittleEndian<std::uint16_t>(e.type, buffer + 2);
        qToLittleEndian<std::uint32_t>(e.count, buffer + 4);
        // A 16-bit value sits in the first two bytes of the four-byte value field, and the other
        // two are cleared because the buffer still holds bytes of the previous entry.
        if (e.type == 3) {
            qToLittleEndian<std::uint16_t>(static_cast<std::uint16_t>(e.value), buffer + 8);
            qToLittleEndian<std::uint16_t>(0, buffer + 10);
        } else {
            qToLittleEndian<std::uint32_t>(e.value, buffer + 8);
        }
        bytes.append(buffer, 12);
    }
    // A next-directory offset of zero ends the chain, so the file has one page. Without a
    // description the whole file is 24 + 2 + 9 * 12 + 4 = 138 bytes.
    bytes.append(4, '\0');
    return bytes;
}

TEST_F(HostileFiles, TruncatedFilesOfEveryForm)
{
    const core::LabelMapDict maps = twoMaps();
    // The TIFF writer takes one array, so the maps are laid out page after page: the first at byte
    // 0, the second at byte 120 * 90 = 10800. The other two forms are written from the dictionary
    // itself.
    NdArray stack(core::DType::UInt8, {2, 120, 90});
    std::memcpy(stack.data(), maps.at(0).second.data(), maps.at(0).second.nbytes());
    std::memcpy(static_cast<std::uint8_t*>(stack.data()) + maps.at(0).second.nbytes(), maps.at(1).second.data(),
                maps.at(1).second.nbytes());
    FileIO::write_stack_image_file(path(QStringLiteral("a.tiff")), stack, core::LabelColorTable(),
                                   records::tiffDescription(QStringLiteral("n"), maps.keys()));
    FileIO::write_vrk_file(path(QStringLiteral("a.vrk")), records::vrkRecord(maps, {}, QStringLiteral("n")));
    FileIO::write_json_file(path(QStringLiteral("a.json")), records::jsonRecord(maps, QStringLiteral("n")));

    for (const QString& file : {QStringLiteral("a.tiff"), QStringLiteral("a.vrk"), QStringLiteral("a.json")}) {
        const QByteArray whole = fileiotest::readBytes(path(file));
        // The whole file has to read first; otherwise the refusals below would prove nothing about
        // the cuts.
        ASSERT_TRUE(FileIO::read_label_map(path(file)).maps.has_value());
        // The cuts leave an empty file, a file shorter than a TIFF header, a quarter, a half, and
        // all but the last three bytes. Only the last one may still read, which is why the check
        // below splits on whole.size() - 3.
        for (const qsizetype cut : {qsizetype{0}, qsizetype{7}, whole.size() / 4, whole.size() / 2, whole.size() - 3}) {
            SCOPED_TRACE(cut);
            // The original name goes last so that the truncated copy keeps its extension, as in
            // "cut7-a.vrk".
            const QString truncated = QStringLiteral("cut%1-%2").arg(cut).arg(file);
            fileiotest::writeBytes(path(truncated), whole.left(cut));
            // Either nothing, or (when only trailing bytes that carry no map data are gone) every map
            // exactly: never a part of the maps.
            const auto [read, notes] = FileIO::read_label_map(path(truncated));
            if (cut < whole.size() - 3) {
                EXPECT_FALSE(read.has_value());
                EXPECT_THROW(FileIO::load_label_map_file(path(truncated)), host::FileIOError);
            } else if (read) {
                ASSERT_EQ(read->keys(), maps.keys());
                for (std::size_t i = 0; i < maps.size(); ++i) EXPECT_TRUE(read->at(i).second.equals(maps.at(i).second));
            }
        }
    }
}

TEST_F(HostileFiles, TiffClaimingEnormousPagesIsRefusedBeforeAllocating)
{
    // 100000 x 100000 pixels of 8 bits claim 10,000,000,000 bytes, more than 32 bits can count,
    // while the strip holds 16. Without compression the two numbers can be compared directly.
    fileiotest::writeBytes(path(QStringLiteral("huge.tif")), tinyTiff(100000, 100000, COMPRESSION_NONE));
    expectRefused(QStringLiteral("huge.tif"), "more than the file can hold");
    // With compression a small strip may rightly hold a large page, so the claim has to be weighed
    // against deflate's limit of roughly 1032 to 1. Sixteen bytes can give about 16 KB, far below
    // the 3,600,000,000 bytes claimed here.
    fileiotest::writeBytes(path(QStringLiteral("huge-deflate.tif")), tinyTiff(60000, 60000, COMPRESSION_ADOBE_DEFLATE));
    expectRefused(QStringLiteral("huge-deflate.tif"), "more than the file can hold");
    EXPECT_FALSE(FileIO::read_image_file(path(QStringLiteral("huge.tif"))).has_value());

    // The same file with an honest size reads.
    fileiotest::writeBytes(path(QStringLiteral("small.tif")), tinyTiff(4, 4, COMPRESSION_NONE));
    // Width times height is now exactly the 16 data bytes, so the refusals above come from the
    // claimed size and not from something else in the hand-built file.
    const auto image = FileIO::read_image_file(path(QStringLiteral("small.tif")));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->shape(), (NdArray::Shape{4, 4}));

    // A warning about what libtiff mends without loss is no reason to refuse a label map.
    fileiotest::writeBytes(path(QStringLiteral("mended.tif")), tinyTiff(4, 4, COMPRESSION_NONE, "abcd"));
    // This reads through the label-map reader, the stricter case: the unterminated description
    // draws a warning from libtiff, and the text "abcd" is not JSON either, yet the page is still
    // returned.
    const auto [maps, notes] = FileIO::read_label_map(path(QStringLiteral("mended.tif")));
    ASSERT_TRUE(maps.has_value());
    EXPECT_EQ(maps->at(0).second.shape(), (NdArray::Shape{4, 4}));
}

TEST_F(HostileFiles, ForeignTiffDescriptionAndPagesOfDifferentSizes)
{
    // Two pages of different sizes and a description that is not JSON, as other programs write.
    TIFF* tif = TIFFOpen(path(QStringLiteral("foreign.tif")).toUtf8().constData(), "w");
    // Each pass writes one page, 5 x 4 and then 7 x 6 (width x height), so the pages cannot be
    // joined into a single N x H x W array and have to come back as separate maps.
    for (int page = 0; page < 2; ++page) {
        const std::uint32_t width = page == 0 ? 5 : 7, height = page == 0 ? 4 : 6;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        if (page == 0) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "ImageJ=1.54f\nimages=2\n{not json");
        // Page 1 is filled with 1 and page 2 with 2, so a pixel value tells which page a map came
        // from.
        std::vector<std::uint8_t> row(width, static_cast<std::uint8_t>(page + 1));
        for (std::uint32_t y = 0; y < height; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
        // This closes the current page; the tags set in the next pass belong to a new directory.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);

    const auto [maps, notes] = FileIO::read_label_map(path(QStringLiteral("foreign.tif")));
    ASSERT_TRUE(maps.has_value());
    // Without usable names the first page becomes "Default", and the second gets a suffix because
    // names must differ within the dictionary.
    EXPECT_EQ(maps->keys(), (QStringList{"Default", "Default_1"}));
    EXPECT_EQ(maps->at(0).second.shape(), (NdArray::Shape{4, 5}));
    EXPECT_EQ(maps->at(1).second.shape(), (NdArray::Shape{6, 7}));
    // Shapes and indices put the row first, so {5, 6} is the last pixel of the 6 x 7 page. Finding
    // 2 there shows that the second page was read to its end with its own width.
    EXPECT_EQ(maps->at(1).second.at<std::uint8_t>({5, 6}), 2);
    EXPECT_EQ(notes, QString());
}

TEST_F(HostileFiles, DescriptionWithMissingOrRepeatedNamesStillNamesEveryMap)
{
    // Three pages meet two equal names and a number as notes. The description gives no
    // "total_maps", so nothing contradicts the page count and the reader fills the gaps: the
    // repeated "a" becomes "a_1", the unnamed third page "Default". With a count that disagrees,
    // the file is refused, as LabelMapFileThatLostAPageIsRefusedSayingWhatDisagrees shows.
    NdArray stack(core::DType::UInt8, {3, 4, 4});
    const core::Value description(core::ValueDict{
        {QStringLiteral("map_names"), core::Value(core::ValueList{"a", "a"})}, {QStringLiteral("notes"), core::Value(7)}});
    FileIO::write_stack_image_file(path(QStringLiteral("names.tiff")), stack, core::LabelColorTable(), description);
    const auto [maps, notes] = FileIO::read_label_map(path(QStringLiteral("names.tiff")));
    ASSERT_TRUE(maps.has_value());
    EXPECT_EQ(maps->keys(), (QStringList{"a", "a_1", "Default"}));
    EXPECT_EQ(notes, QString());
}

TEST_F(HostileFiles, VrkWhoseHeaderLiesAboutItsArrays)
{
    core::LabelMapDict maps;
    maps.set(QStringLiteral("Default"), fileiotest::paintedMap(64, 64, 3));
    FileIO::write_vrk_file(path(QStringLiteral("good.vrk")), records::vrkRecord(maps, {}, QString()));
    const QByteArray good = fileiotest::readBytes(path(QStringLiteral("good.vrk")));
    // Builds a header edit for vrkWithHeader. If the pattern does not occur in the header, the
    // bytes stay as they were, the file reads, and expectRefused fails, so a change in how headers
    // are written cannot silently empty a case.
    auto replace = [](const char* from, const char* to) {
        return [=](QByteArray header) { return header.replace(from, to); };
    };

    struct Case {
        const char* file;
        QByteArray bytes;
        const char* reason;
    };
    // Each case breaks one thing in a good file. The two oversized shapes stop at different
    // checks: 100000 x 100000 disagrees with the number of blocks listed, while 64 x 16000 claims
    // 1,024,000 bytes instead of 4,096 and is caught by comparing the claim with what the file
    // holds.
    const Case cases[] = {
        {"shape.vrk", fileiotest::vrkWithHeader(good, replace("[64,64]", "[100000,100000]")), "data blocks instead of"},
        {"shape2.vrk", fileiotest::vrkWithHeader(good, replace("[64,64]", "[64,16000]")), "claims more data than its file holds"},
        {"negative.vrk", fileiotest::vrkWithHeader(good, replace("[64,64]", "[-64,64]")), "impossible shape"},
        {"blocks.vrk", fileiotest::vrkWithHeader(good, [](QByteArray h) {
             // The searched text is 10 characters long, so `at` points just behind the opening
             // bracket. Everything up to the closing bracket is replaced by one block size of
             // 99999999.
             const qsizetype at = h.indexOf("\"blocks\":[") + 10;
             return h.left(at) + "99999999" + h.mid(h.indexOf(']', at));
         }), "more array data than the file holds"},
        {"dtype.vrk", fileiotest::vrkWithHeader(good, replace("uint8", "complex128")), "describes an array wrongly"},
        {"reference.vrk", fileiotest::vrkWithHeader(good, replace("{\"$array\":0}", "{\"$array\":3}")), "does not describe"},
        {"twice.vrk", fileiotest::vrkWithHeader(good, replace("{\"$array\":0}", "{\"$array\":0},\"again\":{\"$array\":0}")), "one array twice"},
        {"notjson.vrk", fileiotest::vrkWithHeader(good, [](QByteArray) { return QByteArray("{\"record\": [1, 2"); }), "not valid JSON"},
        {"version.vrk", fileiotest::vrkWithHeader(good, [](QByteArray h) { return h; }, 2), "version 2 is not supported"},
        {"length.vrk", [&] {
             // The 64-bit length at byte 12 becomes 2^64 - 1. Adding even 1 to it wraps round to
             // 0, so a reader that summed offsets before comparing would accept it.
             QByteArray b = good;
             qToLittleEndian<std::uint64_t>(~std::uint64_t{0}, b.data() + 12);
             return b;
         }(), "more than the file holds"},
    };
    for (const Case& c : cases) {
        fileiotest::writeBytes(path(c.file), c.bytes);
        expectRefused(c.file, c.reason);
    }
    // An array put in the notes is not read (nor counted): only the maps' arrays are.
    fileiotest::writeBytes(path(QStringLiteral("notes.vrk")), fileiotest::vrkWithHeader(good, replace("\"notes\":\"\"", "\"notes\":{\"$array\":0}")));
    const auto [read, notes] = FileIO::read_label_map(path(QStringLiteral("notes.vrk")));
    ASSERT_TRUE(read.has_value());
    // The map has to be intact as well: its array is the same one that the notes now refer to, and
    // that second reference must not count as using an array twice, as it does in twice.vrk.
    EXPECT_TRUE(read->at(0).second.equals(maps.at(0).second));
    EXPECT_EQ(notes, QString());
}

TEST_F(HostileFiles, JsonWithWrongTypes)
{
    struct Case {
        const char* file;
        const char* text;
        const char* reason;
    };
    // The array cases pass the earlier checks on purpose. In tagged.json 9000 x 9000 needs
    // 81,000,000 bytes, or 78 blocks of 1,048,576, but lists one. In base64.json two bytes need
    // one block and one is listed, so the block's text itself is reached.
    const Case refused[] = {
        {"list.json", R"({"maps": [1, 2], "notes": ""})", "\"maps\" is not a dictionary"},
        {"text.json", R"({"maps": {"a": "zeros"}})", "\"a\" is not an array"},
        {"ragged.json", R"({"maps": {"a": [[1, 2], [3]]}})", "\"a\" is not an array"},
        {"tagged.json", R"({"maps": {"a": {"$ndarray": {"dtype": "uint8", "shape": [9000, 9000], "chunk_bytes": 1048576, "zlib_base64": ["eJw="]}}}})",
         "data blocks instead of"},
        {"base64.json", R"({"maps": {"a": {"$ndarray": {"dtype": "uint8", "shape": [2], "chunk_bytes": 16, "zlib_base64": ["!!"]}}}})",
         "not base64"},
        {"broken.json", R"({"maps": {"a": [[1, 2]]})", "not valid JSON"},
        // Numbers out of a map's place are refused where they start, before any tree is built of them.
        {"nested.json", R"({"maps": {"a": {"b": [1, 2, 3]}}})", "\"a\" is not an array"},
        {"dicts.json", R"({"maps": {"a": [{"x": [1, 2]}]}})", "\"a\" is not an array"},
        {"beside.json", R"({"maps": {"a": {"$ndarray": {}, "more": [1, 2]}}})", "\"a\" is not an array"},
        {"number.json", R"({"maps": {"a": 7}})", "\"a\" is not an array"},
        {"lists.json", R"({"maps": [[1, 2], [3, 4]]})", "\"maps\" is not a dictionary"},
    };
    for (const Case& c : refused) {
        fileiotest::writeBytes(path(c.file), c.text);
        expectRefused(c.file, c.reason);
    }

    // An array object beside the maps (in the notes, the image record) is never decoded: a broken one costs nothing.
    fileiotest::writeBytes(path(QStringLiteral("beside.json")),
                           R"({"maps": {"a": [[1]]}, "notes": {"$ndarray": {"dtype": "uint8", "shape": [90000, 90000], "chunk_bytes": 1, "zlib_base64": ["!!"]}},
                               "image": {"$ndarray": {"dtype": "uint8"}}})");
    const auto beside = FileIO::read_label_map(path(QStringLiteral("beside.json")));
    ASSERT_TRUE(beside.maps.has_value()) << fileiotest::labelMapRefusal(path(QStringLiteral("beside.json")));
    EXPECT_EQ(beside.maps->keys(), QStringList{"a"});

    // Wrong notes lose nothing else; a record without maps holds no label-map data.
    fileiotest::writeBytes(path(QStringLiteral("notes.json")), R"({"maps": {}, "notes": 5})");
    // An empty "maps" dictionary is a valid file holding no maps, so a value comes back and is
    // empty. other.json below has no "maps" at all and gives no value; callers can tell the two
    // apart.
    const auto [maps, notes] = FileIO::read_label_map(path(QStringLiteral("notes.json")));
    ASSERT_TRUE(maps.has_value());
    EXPECT_TRUE(maps->empty());
    EXPECT_EQ(notes, QString());
    fileiotest::writeBytes(path(QStringLiteral("other.json")), R"({"something": "else"})");
    EXPECT_FALSE(FileIO::read_label_map(path(QStringLiteral("other.json"))).maps.has_value());
}

// A hundred thousand levels of nesting (a 200 KB file) in each place a label-map file holds JSON.
TEST_F(HostileFiles, DeepNestingIsAClearErrorInEveryForm)
{
    // The brackets are balanced here and in the objects below, so both texts are valid JSON and
    // depth is the one thing that can refuse them. A parser that recursed once per level without a
    // limit could run out of stack.
    const QByteArray lists = QByteArray(100000, '[') + QByteArray(100000, ']');
    QByteArray objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    objects += "1" + QByteArray(100000, '}');

    core::LabelMapDict maps;
    maps.set(QStringLiteral("Default"), fileiotest::paintedMap(8, 8, 1));
    FileIO::write_vrk_file(path(QStringLiteral("good.vrk")), records::vrkRecord(maps, {}, QString()));
    const QByteArray vrk = fileiotest::readBytes(path(QStringLiteral("good.vrk")));

    for (const QByteArray& deep : {lists, objects}) {
        const std::string kind = deep.startsWith('[') ? "lists" : "objects";
        SCOPED_TRACE(kind);
        // The nesting sits in the notes, beside an empty but valid "maps", so the limit has to
        // hold for values that are not maps too.
        fileiotest::writeBytes(path(QStringLiteral("deep.json")), "{\"maps\": {}, \"notes\": " + deep + "}");
        expectRefused(QStringLiteral("deep.json"), "nested deeper than 256 levels");
        fileiotest::writeBytes(path(QStringLiteral("deep.vrk")), fileiotest::vrkWithHeader(vrk, [&](QByteArray h) {
            return h.replace("\"notes\":\"\"", "\"notes\":" + deep);
        }));
        expectRefused(QStringLiteral("deep.vrk"), "nested deeper than 256 levels");
        // In a TIFF the description itself is the nested text. A description that is not JSON is
        // tolerated as another program's, as foreign.tif shows, but one nested too deeply refuses
        // the file.
        fileiotest::writeTiff(path(QStringLiteral("deep.tiff")), fileiotest::paintedMap(8, 8, 1), 8, SAMPLEFORMAT_UINT,
                              [&](TIFF* tif) { TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, deep.constData()); });
        expectRefused(QStringLiteral("deep.tiff"), "nested deeper than 256 levels");
    }
}

// Integers beyond 64 bits in a nested-list map are floats (no cast that overflows); integers that
// fit stay exact.
TEST_F(HostileFiles, NestedListIntegersBeyondSixtyFourBitsAreFloats)
{
    fileiotest::writeBytes(path(QStringLiteral("big.json")),
                           R"({"maps": {"over": [[1, 18446744073709551616]], "huge": [[1e300, 2]], "max": [[9223372036854775807, -9223372036854775808]], "u64": [[18446744073709551615]]}})");
    const auto [maps, notes] = FileIO::read_label_map(path(QStringLiteral("big.json")));
    ASSERT_TRUE(maps.has_value());
    // One type serves the whole array, so the 1 beside 2^64 becomes a float too.
    EXPECT_EQ(maps->find(QStringLiteral("over"))->dtype(), core::DType::Float64);
    // 2^64 is a power of two and therefore exact in a double, so comparing for equality is sound.
    EXPECT_EQ(maps->find(QStringLiteral("over"))->at<double>({0, 1}), 18446744073709551616.0);
    EXPECT_EQ(maps->find(QStringLiteral("huge"))->dtype(), core::DType::Float64);
    const NdArray& max = *maps->find(QStringLiteral("max"));
    ASSERT_EQ(max.dtype(), core::DType::Int64);
    // The two ends of the signed 64-bit range would both be rounded in a double, so finding them
    // exact shows that they did not pass through one.
    EXPECT_EQ(max.at<std::int64_t>({0, 0}), INT64_MAX);
    EXPECT_EQ(max.at<std::int64_t>({0, 1}), INT64_MIN);
    // 2^64 - 1 would fit an unsigned 64-bit integer, but the choice here is between signed 64 bits
    // and floats, so it becomes a float.
    EXPECT_EQ(maps->find(QStringLiteral("u64"))->dtype(), core::DType::Float64);
}

// Label maps compress far beyond deflate's ratio with these codecs: such files are no lie.
TEST_F(HostileFiles, ZstdAndLzmaLabelMapsAreRead)
{
    NdArray map(core::DType::UInt8, {2048, 2048});
    // A single painted pixel away from the edges makes the final comparison sensitive to position
    // while the map stays almost uniform and compresses extremely well.
    map.at<std::uint8_t>({1000, 1500}) = 3;
    for (const int compression : {COMPRESSION_ZSTD, COMPRESSION_LZMA}) {
        SCOPED_TRACE(compression);
        // Both codecs are optional when libtiff is built, so one that is absent is passed over
        // instead of failing the test.
        if (!TIFFIsCODECConfigured(static_cast<std::uint16_t>(compression))) continue;
        const QString file = QStringLiteral("codec%1.tif").arg(compression);
        fileiotest::writeTiff(path(file), map, 8, SAMPLEFORMAT_UINT,
                              [&](TIFF* tif) { TIFFSetField(tif, TIFFTAG_COMPRESSION, compression); }, 2048);
        const qint64 size = QFileInfo(path(file)).size();
        // The map is 4,194,304 bytes, so the file must stay below 2,797 bytes. Should it grow
        // beyond that, the limit used for deflate might accept it and the test would no longer
        // show that these codecs need a different one.
        ASSERT_GT(static_cast<qint64>(map.nbytes()), size * 1500) << "the map must compress beyond deflate's ratio";
        const auto [maps, notes] = FileIO::read_label_map(path(file));
        ASSERT_TRUE(maps.has_value());
        EXPECT_TRUE(maps->at(0).second.equals(map));
    }
}

// Flipped bits in the checksum of a one-strip page: libtiff alone would stop inflating at the
// strip's end and never look at it.
TEST_F(HostileFiles, DamagedDeflateDataIsRefusedAlsoInAOneStripPage)
{
    FileIO::write_stack_image_file(path(QStringLiteral("one.tiff")), fileiotest::paintedMap(16, 16, 1), core::LabelColorTable(),
                                   records::tiffDescription(QStringLiteral("n"), {QStringLiteral("Default")}));
    TIFF* tif = TIFFOpen(path(QStringLiteral("one.tiff")).toUtf8().constData(), "r");
    // With a single strip, the end of strip 0 computed next is also the end of all the page's
    // compressed data.
    ASSERT_EQ(TIFFNumberOfStrips(tif), 1u);
    const auto end = static_cast<qsizetype>(TIFFGetStrileOffset(tif, 0) + TIFFGetStrileByteCount(tif, 0));
    TIFFClose(tif);
    QByteArray bytes = fileiotest::readBytes(path(QStringLiteral("one.tiff")));
    // A zlib stream ends with its checksum, so this bit leaves every pixel byte as it was and just
    // makes the checksum disagree.
    bytes[end - 1] = static_cast<char>(bytes[end - 1] ^ 0x10);  // the last byte of the Adler-32
    fileiotest::writeBytes(path(QStringLiteral("flipped.tiff")), bytes);
    expectRefused(QStringLiteral("flipped.tiff"), "compressed data is damaged");
}

// Cut inside the description that follows the first directory: libtiff drops the tag with a mere
// warning, and the map names and notes would be lost without a word.
TEST_F(HostileFiles, TiffCutShortInItsDescriptionIsRefused)
{
    FileIO::write_stack_image_file(path(QStringLiteral("whole.tiff")), fileiotest::paintedMap(16, 16, 1), core::LabelColorTable(),
                                   records::tiffDescription(QStringLiteral("notes that matter"), {QStringLiteral("vessels")}));
    const QByteArray whole = fileiotest::readBytes(path(QStringLiteral("whole.tiff")));
    // tiffDescription writes "notes" as its first key, so this text marks where the description
    // starts.
    const qsizetype description = whole.indexOf("{\"notes\"");
    // Bytes 4 to 7 of the header give the first directory's offset. The assertion also fails if
    // the text was not found, since indexOf then gives -1.
    ASSERT_GT(description, qFromLittleEndian<std::uint32_t>(whole.constData() + 4)) << "the directory comes first";
    // The cut falls 10 bytes into the description, so the directory stays whole while its
    // description entry points at bytes that run past the end of the file.
    fileiotest::writeBytes(path(QStringLiteral("cut.tiff")), whole.left(description + 10));
    expectRefused(QStringLiteral("cut.tiff"), "damaged or cut short in page 1");
}

// Qt's BMP reader fills missing rows with whatever the heap held.
TEST_F(HostileFiles, CutShortBmpIsRefused)
{
    QImage image(7, 5, QImage::Format_RGB888);
    image.fill(QColor(10, 20, 30));
    ASSERT_TRUE(image.save(path(QStringLiteral("whole.bmp")), "BMP"));
    const QByteArray whole = fileiotest::readBytes(path(QStringLiteral("whole.bmp")));
    EXPECT_TRUE(FileIO::read_image_file(path(QStringLiteral("whole.bmp"))).has_value());
    // A row of 7 RGB pixels takes 21 bytes, padded to 24, so the file has 54 + 5 * 24 = 174 bytes.
    // The cuts take one padding byte, one full row, and all but 60 bytes, which leaves the headers
    // and 6 bytes of pixels.
    for (const qsizetype cut : {qsizetype{1}, qsizetype{24}, whole.size() - 60}) {
        SCOPED_TRACE(cut);
        fileiotest::writeBytes(path(QStringLiteral("cut.bmp")), whole.left(whole.size() - cut));
        EXPECT_FALSE(FileIO::read_image_file(path(QStringLiteral("cut.bmp"))).has_value());
        expectRefused(QStringLiteral("cut.bmp"), "cut short");
    }
    // A header claiming the largest sizes it can hold (found by fuzzing: the claim overflowed).
    QByteArray huge = whole.left(54);
    // These set width, height and bits per pixel. A negative height means rows stored from the
    // top; INT32_MIN + 1 is the lowest value whose negation still fits 32 bits. The product is
    // about 2^78 bits, so it overflows 64-bit arithmetic unless the sizes are limited first.
    qToLittleEndian<qint32>(INT32_MAX, huge.data() + 18);
    qToLittleEndian<qint32>(INT32_MIN + 1, huge.data() + 22);
    qToLittleEndian<quint16>(65535, huge.data() + 28);
    fileiotest::writeBytes(path(QStringLiteral("huge.bmp")), huge);
    expectRefused(QStringLiteral("huge.bmp"), "cut short");
}

TEST_F(HostileFiles, PngChunkClaimingGigabytesIsRefusedBeforeTheDecoderAllocatesIt)
{
    QImage image(8, 8, QImage::Format_Grayscale8);
    image.fill(3);
    ASSERT_TRUE(image.save(path(QStringLiteral("good.png"))));
    QByteArray bytes = fileiotest::readBytes(path(QStringLiteral("good.png")));
    // A text chunk after the image data that claims 1.8 GB, in a file of a few hundred bytes.
    const qsizetype iend = bytes.indexOf("IEND") - 4;
    // A PNG chunk starts with a four-byte big-endian length and then its type. 0x70000000 is
    // 1,879,048,192, still within the 2^31 - 1 that PNG permits, so the length is legal and only
    // the file's size contradicts it. The explicit 8 is needed because the literal contains zero
    // bytes.
    bytes.insert(iend, QByteArray("\x70\x00\x00\x00tEXt", 8));
    fileiotest::writeBytes(path(QStringLiteral("lying.png")), bytes);

    EXPECT_FALSE(FileIO::read_image_file(path(QStringLiteral("lying.png"))).has_value());
    expectRefused(QStringLiteral("lying.png"), "a chunk claims 1879048192 bytes");
    EXPECT_TRUE(FileIO::read_image_file(path(QStringLiteral("good.png"))).has_value());
}

TEST_F(HostileFiles, NoPathOrMissingFileGivesNoMapsQuietly)
{
    core::LogCapture log;
    // An empty path, a file that does not exist and a directory are ordinary situations for the
    // window, not damage.
    for (const QString& p : {QString(), path(QStringLiteral("none_lmp.tiff")), dir.path()}) {
        const auto [maps, notes] = FileIO::read_label_map(p, QStringLiteral("Tessary"));
        EXPECT_FALSE(maps.has_value());
        EXPECT_EQ(notes, QString());
    }
    // Unlike expectRefused, which demands a warning, this demands that nothing at all was logged.
    EXPECT_EQ(log.records().size(), 0u);
}

}  // namespace

namespace {

// A page lost to damage (here a flipped bit that marks page 2 as a reduced-resolution copy) must
// not pass as a file of fewer maps, with the names shifted onto the wrong ones: the next save would
// write over the lost page. A description that counts and names different numbers is damaged too.
TEST_F(HostileFiles, LabelMapFileThatLostAPageIsRefusedSayingWhatDisagrees)
{
    NdArray stack(core::DType::UInt8, {3, 8, 8});
    const QStringList names{"a", "b", "c"};
    FileIO::write_stack_image_file(path(QStringLiteral("three.tiff")), stack, core::LabelColorTable(),
                                   records::tiffDescription(QStringLiteral("n"), names));
    const QByteArray good = fileiotest::readBytes(path(QStringLiteral("three.tiff")));
    const qsizetype subfileType = fileiotest::tiffEntryOffset(good, 1, TIFFTAG_SUBFILETYPE);
    ASSERT_GE(subfileType, 0);
    // A directory entry is 12 bytes with its value at byte 8, the layout tinyTiff also writes. The
    // helper counts in bits, hence the factor 8.
    fileiotest::writeBytes(path(QStringLiteral("flipped.tiff")), fileiotest::withBitFlipped(good, (subfileType + 8) * 8));
    expectRefused(QStringLiteral("flipped.tiff"), "its page 2, one of the 3 maps its description names, is marked as a reduced-resolution copy");
    // A page that another program appends takes the lost page's count, not its place.
    {
        TIFF* tif = TIFFOpen(path(QStringLiteral("flipped.tiff")).toUtf8().constData(), "a");
        const NdArray appended(core::DType::UInt8, {8, 8});
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        // One strip of 8 x 8 bytes is the whole page. libtiff takes a pointer to non-const data,
        // hence the cast. TIFFClose writes the pending directory, so no TIFFWriteDirectory call is
        // needed.
        TIFFWriteEncodedStrip(tif, 0, const_cast<void*>(appended.data()), 64);
        TIFFClose(tif);
    }
    // Three ordinary pages exist again, namely 1, 3 and the appended one, so a bare count would
    // match the three names and give "b" the pixels of "c". The message must still point at page
    // 2.
    expectRefused(QStringLiteral("flipped.tiff"), "its page 2, one of the 3 maps its description names, is marked as a reduced-resolution copy");

    // The replacement has the same length as the original, so every offset in the TIFF stays right
    // and the count is the only thing that changed.
    fileiotest::writeBytes(path(QStringLiteral("four.tiff")), QByteArray(good).replace("\"total_maps\":3", "\"total_maps\":4"));
    expectRefused(QStringLiteral("four.tiff"), "the TIFF description counts 4 maps but names 3");

    // Here the count agrees with the three pages and the list of names is the one that is short,
    // the opposite of the case above.
    const core::Value disagreeing(core::ValueDict{{QStringLiteral("map_names"), core::Value(core::ValueList{"a", "b"})},
                                                  {QStringLiteral("total_maps"), core::Value(3)}});
    FileIO::write_stack_image_file(path(QStringLiteral("names.tiff")), stack, core::LabelColorTable(), disagreeing);
    expectRefused(QStringLiteral("names.tiff"), "the TIFF description counts 3 maps but names 2");

    // The undamaged file, and one with an image identity beside the names, read whole.
    const auto [maps, notes] = FileIO::read_label_map(path(QStringLiteral("three.tiff")));
    ASSERT_TRUE(maps.has_value());
    EXPECT_EQ(maps->keys(), names);
    // The last number is above 2^53 and odd, so it would come back changed if it passed through a
    // double on the way.
    const records::ImageIdentity image{QStringLiteral("scan.png"), 8, 8, 0x0123456789abcdefull};
    FileIO::write_stack_image_file(path(QStringLiteral("owned.tiff")), stack, core::LabelColorTable(),
                                   records::tiffDescription(QStringLiteral("n"), names, image));
    const host::LabelMapFileContents owned = FileIO::load_label_map_file(path(QStringLiteral("owned.tiff")));
    EXPECT_EQ(owned.maps->keys(), names);
    EXPECT_EQ(records::imageIdentityOf(owned.record), image);
}

// One label-map file in each form, with `notes` (JSON text) as the value of its notes.
struct ThreeForms {
    QString json, vrk, tiff;
};

ThreeForms filesWithNotes(const QString& name, const QByteArray& notes, const std::function<QString(const QString&)>& path)
{
    const QByteArray map = "[[1, 0], [0, 1]]";
    ThreeForms files{path(name + QStringLiteral(".json")), path(name + QStringLiteral(".vrk")), path(name + QStringLiteral(".tiff"))};
    // The notes go in as raw JSON and must bring their own quotes. This lets a case close the
    // value and add a second "notes" key, as the first case of the test below does.
    fileiotest::writeBytes(files.json, "{\"maps\": {\"Default\": " + map + "}, \"notes\": " + notes + "}");
    core::LabelMapDict maps;
    maps.set(QStringLiteral("Default"), fileiotest::paintedMap(2, 2, 1));
    // The writer takes notes as text and could not be made to write broken JSON, so a placeholder
    // is written first and its quoted form in the header is then replaced by the raw text.
    FileIO::write_vrk_file(files.vrk, records::vrkRecord(maps, {}, QStringLiteral("@@")));
    fileiotest::writeBytes(files.vrk, fileiotest::vrkWithHeader(fileiotest::readBytes(files.vrk), [&](QByteArray h) { return h.replace("\"@@\"", notes); }));
    const QByteArray description = "{\"notes\":" + notes + ",\"map_names\":[\"Default\"],\"total_maps\":1,\"app_name\":\"tessary\"}";
    fileiotest::writeTiff(files.tiff, fileiotest::paintedMap(2, 2, 1), 8, SAMPLEFORMAT_UINT,
                          [&](TIFF* tif) { TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.constData()); });
    return files;
}

// Which of two values of one key counts would be a guess, and a lone half of a UTF-16 pair is no
// text: both refuse the file, in the same words whatever its form, before anything of it is used.
TEST_F(HostileFiles, KeyGivenTwiceOrLoneSurrogateIsRefusedInEveryForm)
{
    struct Case {
        const char* name;
        QByteArray notes;
        const char* reason;
    };
    // The first case closes its string and opens a second "notes" key. The next two escape half a
    // surrogate pair, and "raw" holds the three bytes that would encode U+D800, which UTF-8
    // forbids.
    const Case cases[] = {
        {"twice", "\"first\", \"notes\": \"second\"", "the key \"notes\" appears twice in one dictionary"},
        {"high", "\"\\ud800 alone\"", "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
        {"low", "\"\\udc00 alone\"", "surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF"},
        {"raw", "\"\xed\xa0\x80 as UTF-8\"", "ill-formed UTF-8 byte"},
    };
    const auto pathOf = [this](const QString& name) { return path(name); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThreeForms files = filesWithNotes(QString::fromLatin1(c.name), c.notes, pathOf);
        // expectRefused puts the directory in front of the name itself, so the full path is
        // reduced to its last part.
        for (const QString& file : {files.json, files.vrk, files.tiff}) expectRefused(QFileInfo(file).fileName(), c.reason);
    }
    // Good notes in the same files read.
    const ThreeForms good = filesWithNotes(QStringLiteral("good"), "\"Poor@\\ud83d\\ude00\"", pathOf);
    for (const QString& file : {good.json, good.vrk, good.tiff}) {
        SCOPED_TRACE(file.toStdString());
        const auto [maps, notes] = FileIO::read_label_map(file);
        ASSERT_TRUE(maps.has_value()) << fileiotest::labelMapRefusal(file);
        EXPECT_EQ(notes, QStringLiteral("Poor@") + QString::fromUcs4(U"\U0001F600"));
    }

    // A map named twice, in the forms that name maps by key.
    fileiotest::writeBytes(path(QStringLiteral("maps.json")), R"({"maps": {"vessels": [[1]], "vessels": [[2]]}})");
    expectRefused(QStringLiteral("maps.json"), "the key \"vessels\" appears twice in one dictionary");
    core::LabelMapDict maps;
    maps.set(QStringLiteral("vessels"), fileiotest::paintedMap(2, 2, 1));
    maps.set(QStringLiteral("vessel2"), fileiotest::paintedMap(2, 2, 2));
    FileIO::write_vrk_file(path(QStringLiteral("maps.vrk")), records::vrkRecord(maps, {}, QString()));
    // The two maps are written under different names and made equal in the header afterwards,
    // because a dictionary holds one map per key.
    fileiotest::writeBytes(path(QStringLiteral("maps.vrk")), fileiotest::vrkWithHeader(fileiotest::readBytes(path(QStringLiteral("maps.vrk"))), [](QByteArray h) {
        return h.replace("\"vessel2\"", "\"vessels\"");
    }));
    expectRefused(QStringLiteral("maps.vrk"), "the key \"vessels\" appears twice in one dictionary");
    // Inside a value no reader keeps (another application's record), only the JSON is checked.
    fileiotest::writeBytes(path(QStringLiteral("other.json")),
                           R"({"maps": {"vessels": [[1]]}, "viewer": {"zoom": 1, "zoom": 2}})");
    const auto [otherMaps, otherNotes] = FileIO::read_label_map(path(QStringLiteral("other.json")));
    EXPECT_TRUE(otherMaps.has_value()) << fileiotest::labelMapRefusal(path(QStringLiteral("other.json")));
}

}  // namespace
