// Label-map files and image reading of the host file module, at the sizes users work with.
//
//   bench_FileIOBench                      all figures
//   bench_FileIOBench --benchmark_filter=BM_WriteStack   the 16 x 8192^2 stack alone (for peak memory:
//                                          run it under /usr/bin/time -v; the stack itself is 1 GiB)
//   counters: file_MB (size on disk), ratio_raw / ratio_raw_atomic (TIFF write time over writing
//   the same N x H x W bytes raw to a file, plainly / replaced atomically, measured in the same run),
//   us_per_page / us_per_map (read time over the pages or maps of the file: flat when reading is
//   linear in them)

#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include <chrono>
#include <map>

using core::NdArray;
using host::FileIO;
namespace records = host::records;

namespace {

// Made at the first call and shared by the whole run, so a file written by one benchmark can be
// reused by a later one. The static's destructor removes the directory with its contents at normal
// program exit.
QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Gives an empty array when the file cannot be opened, which a caller cannot tell from an empty
// file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly alone truncates, so an existing file is replaced whole; when the open
// fails nothing is written and nothing is reported.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// A few painted regions on zeros, as a user leaves them: filled blobs, polygons and brush strokes.
NdArray paintedMap(int n, int seed)
{
    NdArray map(core::DType::UInt8, {n, n});
    // The matrix is a view of the array's own pixels, so what is drawn into m below is what map
    // returns.
    cv::Mat m = map.asMat();
    // The generator depends on the seed alone, so a size and seed give the same map again and file
    // sizes stay comparable between forms.
    cv::RNG rng(static_cast<std::uint64_t>(seed));
    // The radius grows with the side: 51 to 255 pixels at n = 2048. The upper bound of uniform is
    // exclusive, so the labels here run from 1 to 5.
    for (int i = 0; i < 12; ++i)
        cv::circle(m, {rng.uniform(0, n), rng.uniform(0, n)}, rng.uniform(n / 40, n / 8), cv::Scalar(rng.uniform(1, 6)), -1);
    for (int i = 0; i < 6; ++i) {
        std::vector<cv::Point> polygon;
        for (int k = 0; k < 7; ++k) polygon.emplace_back(rng.uniform(0, n), rng.uniform(0, n));
        cv::fillPoly(m, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(rng.uniform(1, 6)));
    }
    // Strokes all carry label 7 and are 2 to 14 pixels wide whatever the side, so they cover a
    // smaller share of a large map.
    for (int i = 0; i < 20; ++i)
        cv::line(m, {rng.uniform(0, n), rng.uniform(0, n)}, {rng.uniform(0, n), rng.uniform(0, n)}, cv::Scalar(7),
                 rng.uniform(2, 15));
    return map;
}

// The same pixels in the two shapes the writers take: the dictionary for .vrk and JSON, one
// contiguous array for TIFF.
struct MapSet {
    core::LabelMapDict maps;
    NdArray stack;  // what the TIFF writer gets: H x W for one map, N x H x W for several
};

// Builds the set for a size and count once and keeps it until the program ends. The returned
// reference stays valid when further sets are added, because std::map does not move its elements.
const MapSet& mapSet(int n, int count)
{
    static std::map<std::pair<int, int>, MapSet> cache;
    MapSet& set = cache[{n, count}];
    // operator[] has just inserted an empty set if the key was new, so empty maps mean that this
    // one still has to be painted.
    if (set.maps.empty()) {
        set.stack = count == 1 ? NdArray(core::DType::UInt8, {n, n}) : NdArray(core::DType::UInt8, {count, n, n});
        for (int k = 0; k < count; ++k) {
            NdArray map = paintedMap(n, k + 1);
            // Map k starts at byte k * n * n, one byte per pixel. The product is taken in 64 bits:
            // at n = 8192 an int would overflow from k = 32 on.
            std::memcpy(static_cast<std::uint8_t*>(set.stack.data()) + std::int64_t{k} * n * n, map.data(), map.nbytes());
            set.maps.set(k == 0 ? QStringLiteral("Default") : QStringLiteral("map %1").arg(k), map);
        }
    }
    return set;
}

// Unscoped, because the values travel as plain integers through the benchmark arguments and come
// back from state.range().
enum Form { Tiff = 0, Vrk = 1, Json = 2 };
const char* formName(int form) { return form == Tiff ? "tiff" : form == Vrk ? "vrk" : "json"; }

// One path for each size, count and form, for example maps_2048_4_lmp.vrk. The write and the read
// benchmark of the same case share it, and each writes the file itself before using it.
QString pathFor(int n, int count, int form)
{
    return workDir().filePath(QStringLiteral("maps_%1_%2_lmp.%3").arg(n).arg(count).arg(formName(form)));
}

// Saves the same maps and notes in any of the three forms. TIFF gets the stacked pixels, with the
// map names carried in its description; the other two get a record built from the dictionary.
void writeForm(const MapSet& set, const QString& path, int form)
{
    const QString notes = QStringLiteral("Good@bench");
    if (form == Tiff)
        FileIO::write_stack_image_file(path, set.stack, core::LabelColorTable(), records::tiffDescription(notes, set.maps.keys()));
    else if (form == Vrk)
        FileIO::write_vrk_file(path, records::vrkRecord(set.maps, {}, notes));
    else
        FileIO::write_json_file(path, records::jsonRecord(set.maps, notes));
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times writeForm and, for TIFF, two raw writes of the same bytes in the same iteration, so that
// the ratios compare writes made under like conditions.
void BM_WriteLabelMaps(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1)), form = static_cast<int>(state.range(2));
    // Fetched before the loop, so painting the maps stays out of the measured time.
    const MapSet& set = mapSet(n, count);
    const QString path = pathFor(n, count, form);
    const QString rawPath = workDir().filePath(QStringLiteral("raw.bin"));
    double formTime = 0, rawTime = 0, rawAtomicTime = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        writeForm(set, path, form);
        formTime += seconds(std::chrono::steady_clock::now() - t0);
        if (form == Tiff) {
            // The raw writes are kept out of the benchmark's reported time; they are measured by
            // the clock readings below and show up in the ratio counters.
            state.PauseTiming();
            const auto r0 = std::chrono::steady_clock::now();
            {
                // The inner scope closes the file before r1 is read, so flushing Qt's buffer and
                // closing count as part of the plain write.
                QFile raw(rawPath);
                raw.open(QIODevice::WriteOnly | QIODevice::Truncate);
                raw.write(static_cast<const char*>(set.stack.data()), static_cast<qint64>(set.stack.nbytes()));
            }
            const auto r1 = std::chrono::steady_clock::now();
            // QSaveFile writes to a temporary file and puts it in place of raw.bin on commit. The
            // commit has to come before r2, or the replacement would be missing from the atomic
            // figure.
            QSaveFile atomic(rawPath);
            atomic.open(QIODevice::WriteOnly);
            atomic.write(static_cast<const char*>(set.stack.data()), static_cast<qint64>(set.stack.nbytes()));
            atomic.commit();
            const auto r2 = std::chrono::steady_clock::now();
            rawTime += seconds(r1 - r0);
            rawAtomicTime += seconds(r2 - r1);
            state.ResumeTiming();
        }
    }
    // Megabytes here are 10^6 bytes: one raw 2048 x 2048 map counts as 4.19.
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    state.counters["raw_MB"] = static_cast<double>(set.stack.nbytes()) / 1e6;
    // The raw times stay 0 for the other forms, so a ratio exists for TIFF alone. It divides sums
    // over all iterations: 0.6 s of TIFF writing against 0.4 s raw gives 1.5.
    if (form == Tiff) {
        state.counters["ratio_raw"] = formTime / rawTime;
        state.counters["ratio_raw_atomic"] = formTime / rawAtomicTime;
    }
    state.SetLabel(QStringLiteral("%1 x %2^2 %3").arg(count).arg(n).arg(formName(form)).toStdString());
}

// The largest stack a user saves in one file: 16 maps of 8192 x 8192 (1 GiB), one TIFF.
void BM_WriteStack(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
    // Filled directly rather than through mapSet, whose cache would keep the separate maps in
    // memory beside the 1 GiB stack and raise the peak.
    NdArray stack(core::DType::UInt8, {count, n, n});
    QStringList names;
    for (int k = 0; k < count; ++k) {
        // Each painted map is released at the end of its turn, so at most one, 64 MiB at n = 8192,
        // exists beside the stack.
        const NdArray map = paintedMap(n, k + 1);
        std::memcpy(static_cast<std::uint8_t*>(stack.data()) + std::int64_t{k} * n * n, map.data(), map.nbytes());
        names << QStringLiteral("map %1").arg(k);
    }
    const QString path = workDir().filePath(QStringLiteral("stack_lmp.tiff"));
    // The same file is written again in each iteration, and building the description is part of
    // the timed work.
    for (auto _ : state)
        FileIO::write_stack_image_file(path, stack, core::LabelColorTable(), records::tiffDescription(QString(), names));
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    state.counters["raw_MB"] = static_cast<double>(stack.nbytes()) / 1e6;
    state.SetLabel(QStringLiteral("%1 x %2^2 tiff").arg(count).arg(n).toStdString());
}

void BM_ReadLabelMaps(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1)), form = static_cast<int>(state.range(2));
    const MapSet& set = mapSet(n, count);
    const QString path = pathFor(n, count, form);
    // Written here, before timing starts, so the benchmark also works when a filter leaves out the
    // write benchmark. Nothing drops the file from the page cache between reads.
    writeForm(set, path, form);
    for (auto _ : state) {
        auto [maps, notes] = FileIO::read_label_map(path, QStringLiteral("Tessary"));
        // A null result is tested before its size is asked for. A wrong number of maps turns the
        // case into an error instead of a misleadingly fast time.
        if (!maps || maps->size() != static_cast<std::size_t>(count)) state.SkipWithError("maps did not come back");
        benchmark::DoNotOptimize(maps);
    }
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    state.SetLabel(QStringLiteral("%1 x %2^2 %3").arg(count).arg(n).arg(formName(form)).toStdString());
}

// Registers 2 sizes x 2 counts x 3 forms = 12 cases. The order n, count, form must match the
// state.range(0), (1), (2) read by the label-map benchmarks.
void labelMapArgs(benchmark::internal::Benchmark* b)
{
    for (int n : {2048, 8192})
        for (int count : {1, 4})
            for (int form : {Tiff, Vrk, Json}) b->Args({n, count, form});
}

// A photograph-like 2048 x 2048 scene: smooth shading, structures and sensor noise.
cv::Mat scene(int depth)
{
    const int n = 2048;
    cv::Mat image(n, n, CV_32FC3);
    // The fixed seed makes each call draw the same strokes and noise.
    cv::RNG rng(7);
    // The channels are in RGB order with 1.0 as full scale: red swings between 0.1 and 0.9, green
    // rises from 0.3 towards 0.6 with x, blue from 0.2 towards 0.7 with y.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            image.at<cv::Vec3f>(y, x) = {static_cast<float>(0.5 + 0.4 * std::sin(x / 300.0) * std::cos(y / 200.0)),
                                         static_cast<float>(0.3 + 0.3 * x / n), static_cast<float>(0.2 + 0.5 * y / n)};
    for (int i = 0; i < 60; ++i)
        cv::line(image, {rng.uniform(0, n), rng.uniform(0, n)}, {rng.uniform(0, n), rng.uniform(0, n)},
                 cv::Scalar(0.8, 0.1, 0.1), rng.uniform(1, 6));
    cv::Mat noise(n, n, CV_32FC3);
    // The deviation of 0.01 is about 2.5 levels in 8 bits and 655 in 16 bits, which keeps the
    // smooth shading from compressing unrealistically well.
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 0.01);
    image += noise;
    cv::Mat out;
    // Scales full range to the integer type: 0.2 becomes 51 in 8 bits or 13107 in 16. convertTo
    // saturates, so noise that pushes a value outside 0 to 1 is clamped and does not wrap.
    image.convertTo(out, depth == 8 ? CV_8UC3 : CV_16UC3, depth == 8 ? 255.0 : 65535.0);
    return out;
}

// Makes the file on the first request and returns the existing one afterwards. kind indexes the
// table below, so it must be 0 to 3.
QString imagePath(int kind)
{
    static const char* names[] = {"rgb8.png", "grey16.png", "grey16.tif", "rgb8.jpg"};
    const QString path = workDir().filePath(QString::fromLatin1(names[kind]));
    if (QFileInfo::exists(path)) return path;
    if (kind == 0 || kind == 3) {
        const cv::Mat rgb = scene(8);
        // This QImage borrows the matrix's pixels without copying them, so rgb must outlive the
        // write. The step is passed because QImage would otherwise assume its own row alignment.
        QImage image(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888);
        // No format is given, so the writer picks PNG or JPEG from the path's suffix.
        QImageWriter writer(path);
        writer.setQuality(90);
        writer.write(image);
    } else {
        cv::Mat rgb16 = scene(16), grey16;
        // Reduces three channels to one and keeps the 16-bit depth, which both grey files below
        // rely on.
        cv::cvtColor(rgb16, grey16, cv::COLOR_RGB2GRAY);
        if (kind == 1) {
            QImage image(grey16.data, grey16.cols, grey16.rows, static_cast<qsizetype>(grey16.step), QImage::Format_Grayscale16);
            image.save(path);
        } else {
            TIFF* tif = TIFFOpen(path.toUtf8().constData(), "w");
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, grey16.cols);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, grey16.rows);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            // Strips of 16 rows split the 2048 rows into 128 strips. No compression is set, so
            // libtiff stores the pixels as they are.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
            for (int y = 0; y < grey16.rows; ++y) TIFFWriteScanline(tif, grey16.ptr(y), static_cast<std::uint32_t>(y), 0);
            TIFFClose(tif);
        }
    }
    return path;
}

void BM_ReadImage2048(benchmark::State& state)
{
    // Resolved before the loop, so that generating the scene and encoding it are not timed.
    const QString path = imagePath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto image = FileIO::read_image_file(path);
        if (!image) state.SkipWithError("image did not read");
        benchmark::DoNotOptimize(image);
    }
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    state.SetLabel(QFileInfo(path).fileName().toStdString());
}

// Reads the label-map file in each iteration; the mean time of one read in seconds.
double timedReads(benchmark::State& state, const QString& path, int expectedMaps)
{
    // Runs the benchmark's whole loop, so a caller must not iterate over state again. Its own
    // clock covers the read alone, without the check after it, and gives callers a figure to
    // divide by pages or maps.
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto [maps, notes] = FileIO::read_label_map(path);
        total += seconds(std::chrono::steady_clock::now() - t0);
        if (!maps || maps->size() != static_cast<std::size_t>(expectedMaps)) state.SkipWithError("maps did not come back");
        benchmark::DoNotOptimize(maps);
    }
    // The lower bound of 1 keeps the division defined if no iteration was counted.
    return total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// A stack of small unnamed frames as other programs write it (one uncompressed 64 x 64 page per
// frame, a JSON shape on the first page, no map names): every page becomes a map named
// "Default", "Default_1", ...
QString unnamedPagesTiff(int pages)
{
    const QString path = workDir().filePath(QStringLiteral("frames_%1.tif").arg(pages));
    if (QFileInfo::exists(path)) return path;
    const int side = 64;
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "w");
    std::vector<std::uint8_t> page(side * side);
    // For 1000 pages this is {"shape": [1000, 64, 64]}, which has to agree with the number of
    // pages written below.
    const std::string shape = "{\"shape\": [" + std::to_string(pages) + ", 64, 64]}";
    // The tags are set anew on each turn because TIFFWriteDirectory finishes the current page and
    // starts an empty one. Within a page the order is fixed: tags, then pixels, then the
    // directory.
    for (int k = 0; k < pages; ++k) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // One strip holds all 64 rows, so the single write to strip 0 below is the complete page
        // of 4096 bytes.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
        if (k == 0) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, shape.c_str());
        // Pages are uniform, with the values 0, 1, 2, 0, 1 and so on.
        std::fill(page.begin(), page.end(), static_cast<std::uint8_t>(k % 3));
        TIFFWriteEncodedStrip(tif, 0, page.data(), static_cast<tmsize_t>(page.size()));
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return path;
}

void BM_ReadUnnamedPages(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const QString path = unnamedPagesTiff(pages);
    // Seconds per read become microseconds per page: 0.05 s for 1000 pages gives 50.
    state.counters["us_per_page"] = timedReads(state, path, pages) * 1e6 / pages;
    state.SetLabel(QStringLiteral("%1 pages of 64^2").arg(pages).toStdString());
}

// A label-map file of many tiny maps: JSON with nested-list maps as other tools write them
// ("m17": [[3]]), or our .vrk form of the same maps.
QString manyMapsFile(int count, int form)
{
    const QString path = workDir().filePath(QStringLiteral("many_%1.%2").arg(count).arg(formName(form)));
    if (QFileInfo::exists(path)) return path;
    if (form == Json) {
        QByteArray text = "{\"notes\": \"many\", \"maps\": {";
        // The first entry has no leading comma. Two maps give "m0": [[0]], "m1": [[1]], and the
        // values start again at 0 with m7.
        for (int k = 0; k < count; ++k) text += (k ? ", \"m" : "\"m") + QByteArray::number(k) + "\": [[" + QByteArray::number(k % 7) + "]]";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text + "}}\n");
    } else {
        core::LabelMapDict maps;
        for (int k = 0; k < count; ++k) {
            // A new array for each entry, so no two maps can share the one pixel that is set next.
            NdArray map(core::DType::UInt8, {1, 1});
            map.at<std::uint8_t>({0, 0}) = static_cast<std::uint8_t>(k % 7);
            maps.append(QStringLiteral("m%1").arg(k), map);
        }
        FileIO::write_vrk_file(path, records::vrkRecord(maps, {}, QStringLiteral("many")));
    }
    return path;
}

void BM_ReadManyMaps(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0)), form = static_cast<int>(state.range(1));
    const QString path = manyMapsFile(count, form);
    state.counters["us_per_map"] = timedReads(state, path, count) * 1e6 / count;
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    state.SetLabel(QStringLiteral("%1 maps %2").arg(count).arg(formName(form)).toStdString());
}

// One small map and 40 MB of numbers beside it under a key no reader of label maps looks at.
QString numbersBesideMapsFile(int form)
{
    const QString path = workDir().filePath(QStringLiteral("numbers.%1").arg(formName(form)));
    if (QFileInfo::exists(path)) return path;
    // Ten million repeats of four bytes, plus the brackets and the final 2 that avoids a trailing
    // comma: 40,000,003 bytes holding 20,000,001 numbers.
    const QByteArray numbers = "[" + QByteArray("0,1,").repeated(10'000'000) + "2]";
    core::LabelMapDict maps;
    maps.set(QStringLiteral("Default"), paintedMap(64, 1));
    if (form == Json) {
        FileIO::write_json_file(path, records::jsonRecord(maps, QStringLiteral("@@")));
        QByteArray text = fileBytes(path);
        // The note "@@" is a marker to find in the written text. It is replaced by an empty note
        // followed by the new key, so the numbers land beside the maps and the JSON stays well
        // formed.
        text.replace("\"@@\"", "\"\", \"measurements\": " + numbers);
        writeBytes(path, text);
    } else {
        FileIO::write_vrk_file(path, records::vrkRecord(maps, {}, QStringLiteral("@@")));
        const QByteArray bytes = fileBytes(path);
        // The splice relies on this layout: 20 leading bytes, the last 8 of them the header's
        // length in little-endian order, then the header itself, then the remaining data.
        const auto length = qFromLittleEndian<std::uint64_t>(bytes.constData() + 12);
        QByteArray header = bytes.mid(20, static_cast<qsizetype>(length));
        header.replace("\"@@\"", "\"\",\"measurements\":" + numbers);
        QByteArray out = bytes.left(20);
        // The stored length must follow the longer header, or a reader would look for the
        // remaining data in the wrong place. With one marker replaced the header grows by
        // 40,000,017 bytes.
        qToLittleEndian<std::uint64_t>(static_cast<std::uint64_t>(header.size()), out.data() + 12);
        // The tail is cut from the unchanged bytes, so it is located with the old length, not the
        // new one.
        writeBytes(path, out + header + bytes.mid(20 + static_cast<qsizetype>(length)));
    }
    return path;
}

void BM_ReadNumbersBesideMaps(benchmark::State& state)
{
    const int form = static_cast<int>(state.range(0));
    const QString path = numbersBesideMapsFile(form);
    // The returned mean is not needed: the benchmark's own time is the result, and the call still
    // checks that exactly one map comes back.
    timedReads(state, path, 1);
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    state.SetLabel(QStringLiteral("one map, 20 million numbers beside it, %1").arg(formName(form)).toStdString());
}

// Many small maps in one TIFF (a long series labelled slice by slice): the writer must stay
// linear in the pages. us_per_map stays flat from 1,000 to 20,000 maps when it is.
void BM_WriteManyMaps(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0)), n = 64;
    NdArray stack(core::DType::UInt8, {count, n, n});
    QStringList names;
    // Painted once and copied into each page, since the number of pages matters here and not their
    // content.
    const NdArray map = paintedMap(n, 1);
    for (int k = 0; k < count; ++k) {
        std::memcpy(static_cast<std::uint8_t*>(stack.data()) + std::int64_t{k} * n * n, map.data(), map.nbytes());
        names << QStringLiteral("map %1").arg(k);
    }
    const QString path = workDir().filePath(QStringLiteral("many_%1_lmp.tiff").arg(count));
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        FileIO::write_stack_image_file(path, stack, core::LabelColorTable(), records::tiffDescription(QString(), names));
        total += seconds(std::chrono::steady_clock::now() - t0);
    }
    // Total time over iterations and then over maps: 0.2 s per write of 10,000 maps gives 20.
    state.counters["us_per_map"] = total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) * 1e6 / count;
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    state.SetLabel(QStringLiteral("%1 maps of 64^2 tiff").arg(count).toStdString());
}

}  // namespace

// UseRealTime here and below reports and paces by wall time, so waiting for the disk counts, which
// CPU time would leave out.
BENCHMARK(BM_WriteManyMaps)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteLabelMaps)->Apply(labelMapArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
// The side comes first and the count second, in the order BM_WriteStack reads them.
BENCHMARK(BM_WriteStack)->Args({8192, 16})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ReadLabelMaps)->Apply(labelMapArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
// The range is inclusive and covers the four entries of the name table in imagePath; a new image
// kind needs both extended.
BENCHMARK(BM_ReadImage2048)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadUnnamedPages)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Two counts for each of two forms, so us_per_map can be compared between 100,000 and 400,000 maps
// of the same form.
BENCHMARK(BM_ReadManyMaps)->ArgsProduct({{100'000, 400'000}, {Json, Vrk}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadNumbersBesideMaps)->Arg(Json)->Arg(Vrk)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
