// The background loader on its own: what each delivered set holds, where it stops, and stopping it.
#include "BrevantLoadingFixture.h"

#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>

using loadingtest::filledMap;
using loadingtest::writeImage;
using tessary::ImageLoaderThread;

namespace {

tessary::ImageRecord pathsOf(const QString& image, const QString& ref1 = {}, const QString& mask = {})
{
    tessary::ImageRecord record;
    record.img_fn = image;
    record.ref1_fn = ref1;
    record.mask_fn = mask;
    return record;
}

// Runs `loader` to its end and collects what it emitted, in order, on this thread.
std::vector<std::pair<int, tessary::ImageRecord>> runToEnd(ImageLoaderThread& loader, bool* finished)
{
    std::vector<std::pair<int, tessary::ImageRecord>> sets;
    QObject receiver;
    QObject::connect(&loader, &ImageLoaderThread::images_loaded, &receiver,
                     [&](int index, const tessary::ImageRecord& set) { sets.emplace_back(index, set); });
    *finished = false;
    QObject::connect(&loader, &ImageLoaderThread::load_finished, &receiver, [finished] { *finished = true; });
    loader.start();
    EXPECT_TRUE(loader.wait(30000));
    QCoreApplication::processEvents();
    return sets;
}

}  // namespace

class ImageLoaderThreadTest : public loadingtest::WindowInHome {};

// Each set is read from its own record, and one that fails, whatever the reason, is delivered as a
// placeholder that says why while the sets after it are read as usual.
TEST_F(ImageLoaderThreadTest, DeliversEachSetFromItsOwnRecordAndGoesOnAfterOneFails)
{
    const QString a = writeImage(path("a.png"), 5, 3, 7);
    const QString ref = writeImage(path("r.png"), 5, 3, 200);
    core::LabelMapDict maps;
    maps.set("vessels", filledMap(3, 5, 2));
    host::FileIO::write_vrk_file(path("a_lmp.vrk"), host::records::vrkRecord(maps, {}, "Poor@blurry"));
    QFile damaged(path("damaged.png"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a png at all");
    damaged.close();
    const QString c = writeImage(path("c.png"), 4, 2, 9);
    QFile damagedMap(path("c_lmp.tiff"));
    ASSERT_TRUE(damagedMap.open(QIODevice::WriteOnly));
    damagedMap.write("II*\0garbage");
    damagedMap.close();
    core::LabelMapDict empty;
    empty.set("flat", core::NdArray(core::DType::UInt8, {0, 2, 4}));   // an axis of length 0
    host::FileIO::write_vrk_file(path("e_lmp.vrk"), host::records::vrkRecord(empty, {}, ""));
    const QString e = writeImage(path("e.png"), 4, 2, 5);

    ImageLoaderThread loader({pathsOf(a, ref, path("a_lmp.vrk")), pathsOf(path("missing.png")), pathsOf(path("damaged.png")),
                              pathsOf(c, "", path("c_lmp.tiff")), pathsOf(e, "", path("e_lmp.vrk"))});
    ASSERT_EQ(loader.file_paths.size(), 5u);
    bool finished = false;
    const auto sets = runToEnd(loader, &finished);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(loader.file_paths.empty());
    ASSERT_EQ(sets.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sets[static_cast<std::size_t>(i)].first, i);

    const tessary::ImageRecord& first = sets[0].second;
    EXPECT_TRUE(first.usable());
    EXPECT_EQ(first.img_fn, a);
    EXPECT_EQ(first.img.value({0, 0}), 7.0);
    EXPECT_EQ(first.ref1->value({0, 0}), 200.0);
    EXPECT_TRUE(first.ref2->sharesBufferWith(first.img));
    EXPECT_EQ(first.mask.keys(), QStringList{"vessels"});
    EXPECT_TRUE(first.mask.find("vessels")->equals(filledMap(3, 5, 2)));
    EXPECT_EQ(first.notes, "Poor@blurry");
    EXPECT_EQ(first.label_file_problem, "");

    for (std::size_t i : {1u, 2u}) {
        const tessary::ImageRecord& failed = sets[i].second;
        EXPECT_TRUE(failed.readFailed());
        EXPECT_TRUE(failed.load_failure.startsWith("Could not read " + failed.img_fn + ": ")) << failed.load_failure.toStdString();
        EXPECT_EQ(failed.mask.keys(), QStringList{"Default"});
        EXPECT_EQ(failed.notes, "");
    }

    // A damaged label-map file, and one whose map has an axis of length 0: the image is usable, the
    // maps are stand-ins, and the record says the file could not be read.
    const tessary::ImageRecord& damagedFile = sets[3].second;
    EXPECT_TRUE(damagedFile.usable());
    EXPECT_EQ(damagedFile.img.value({0, 0}), 9.0);
    EXPECT_NE(damagedFile.label_file_problem, "");
    EXPECT_TRUE(damagedFile.mask.find("Default")->equals(filledMap(2, 4, 0)));
    const tessary::ImageRecord& zeroAxis = sets[4].second;
    EXPECT_TRUE(zeroAxis.usable());
    EXPECT_TRUE(zeroAxis.label_file_problem.startsWith("its maps do not fit")) << zeroAxis.label_file_problem.toStdString();
    // The map that does not fit is not kept (it would be saved as zeros): a stand-in takes its place.
    ASSERT_EQ(zeroAxis.mask.keys(), QStringList{"Default"});
    EXPECT_TRUE(zeroAxis.mask.find("Default")->equals(filledMap(2, 4, 0)));
}

TEST_F(ImageLoaderThreadTest, EmptyListsOnlyReportTheEnd)
{
    ImageLoaderThread loader({});
    bool finished = false;
    EXPECT_TRUE(runToEnd(loader, &finished).empty());
    EXPECT_TRUE(finished);
}

// The real check here is that the destructor stops the thread and waits for it: a QThread destroyed
// while it runs aborts the whole program, so without the wait this test does not get to its end.
// What can be observed besides: the loader reads nothing after it was told to stop, and it never
// reports the end of a series it did not finish.
TEST_F(ImageLoaderThreadTest, DestroyingARunningLoaderStopsAndWaitsForIt)
{
    const QString a = writeImage(path("a.png"), 64, 64);
    auto loader = std::make_unique<ImageLoaderThread>(std::vector<tessary::ImageRecord>(200, pathsOf(a)));

    // Counted on the loader's thread as each set is emitted. The first emission holds the thread
    // until the destructor has asked it to stop, so the loader is surely running when destroyed.
    std::atomic<int> emitted{0};
    QSemaphore running;
    QObject::connect(
        loader.get(), &ImageLoaderThread::images_loaded, loader.get(),
        [&] {
            if (++emitted > 1) return;
            running.release();
            while (!QThread::currentThread()->isInterruptionRequested()) QThread::yieldCurrentThread();
        },
        Qt::DirectConnection);
    int delivered = 0;
    bool finished = false;
    QObject receiver;
    QObject::connect(loader.get(), &ImageLoaderThread::images_loaded, &receiver, [&] { ++delivered; });
    QObject::connect(loader.get(), &ImageLoaderThread::load_finished, &receiver, [&] { finished = true; });

    loader->start();
    running.acquire();
    loader.reset();
    // Stopped at the next set: the other 199 were never read.
    EXPECT_EQ(emitted.load(), 1);

    QCoreApplication::processEvents();
    // The GUI thread gets the set read before the stop (already queued to it), and no other.
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(finished);
}

// With a limit, the loader waits for its receiver to take what it handed over, and still stops
// when told to while it waits; sets taken let it go on to the end.
TEST_F(ImageLoaderThreadTest, ALimitedLoaderWaitsForItsReceiverAndStopsWhileWaiting)
{
    std::vector<tessary::ImageRecord> sets;
    for (int i = 0; i < 6; ++i) sets.push_back(pathsOf(writeImage(path(QStringLiteral("%1.png").arg(i)), 4, 3, i)));

    {
        ImageLoaderThread loader(sets);
        loader.limitUndelivered(1);
        // Counted as the sets arrive here, through the signal's queue (a spy would count on the
        // loader's thread, racing this one).
        QObject receiver;
        int delivered = 0;
        QObject::connect(&loader, &ImageLoaderThread::images_loaded, &receiver, [&delivered] { ++delivered; });
        loader.start();
        ASSERT_TRUE(testsupport::serveEventsUntil([&delivered] { return delivered > 0; }));
        // Nothing taken: it cannot hand over a second set, nor end.
        EXPECT_FALSE(loader.isFinished());
        loader.stop();
        ASSERT_TRUE(loader.wait(30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(delivered, 1);
    }

    ImageLoaderThread loader(sets);
    loader.limitUndelivered(2);
    QObject receiver;
    std::vector<int> taken;
    bool finished = false;
    QObject::connect(&loader, &ImageLoaderThread::images_loaded, &receiver, [&](int index, const tessary::ImageRecord&) {
        taken.push_back(index);
        loader.acknowledgeDelivery();
    });
    QObject::connect(&loader, &ImageLoaderThread::load_finished, &receiver, [&] { finished = true; });
    loader.start();
    ASSERT_TRUE(testsupport::serveEventsUntilFinished(&loader));
    QCoreApplication::processEvents();
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(finished);
}

// Readers that may run at once decode sets ahead of delivery: the first set alone (its size is not
// known before), then as many at once as the bytes for reads ahead hold, and still delivered in order.
TEST_F(ImageLoaderThreadTest, SetsDecodedAheadStayWithinTheirBytesAndArriveInOrder)
{
    constexpr int kSets = 12;
    constexpr std::int64_t kRows = 64, kColumns = 64;   // uint16 image and uint8 map: 12 KB a set
    const std::int64_t setBytes = kRows * kColumns * 3;
    std::vector<tessary::ImageRecord> sets;
    for (int i = 0; i < kSets; ++i) sets.push_back(pathsOf(QStringLiteral("set%1").arg(i)));

    struct Reads {
        std::atomic<int> underWay{0}, most{0}, duringFirst{0};
        std::atomic<bool> firstDone{false};
    };
    for (const std::int64_t aheadBytes : {std::int64_t{0}, 2 * setBytes, 100 * setBytes}) {
        Reads reads;
        tessary::ImageSetReaders readers;
        readers.concurrent = true;
        readers.readImage = [&reads](const QString& path) {
            const int now = ++reads.underWay;
            int most = reads.most;
            while (now > most && !reads.most.compare_exchange_weak(most, now)) {}
            if (!reads.firstDone) reads.duringFirst = std::max(reads.duringFirst.load(), now);
            QThread::msleep(30);
            core::NdArray image(core::DType::UInt16, {kRows, kColumns});
            image.ptr<std::uint16_t>()[0] = static_cast<std::uint16_t>(path.mid(3).toInt());
            if (path == QLatin1String("set0")) reads.firstDone = true;
            --reads.underWay;
            return image;
        };
        readers.readLabelMaps = [](const QString&) { return tessary::ImageSetReaders::LabelMaps{}; };
        ImageLoaderThread loader(sets, readers);
        loader.limitReadAheadBytes(aheadBytes);
        bool finished = false;
        const auto delivered = runToEnd(loader, &finished);
        EXPECT_TRUE(finished);
        ASSERT_EQ(delivered.size(), static_cast<std::size_t>(kSets));
        for (int i = 0; i < kSets; ++i) {
            EXPECT_EQ(delivered[static_cast<std::size_t>(i)].first, i);
            EXPECT_EQ(delivered[static_cast<std::size_t>(i)].second.img.value({0, 0}), i);
        }
        EXPECT_EQ(reads.duringFirst, 1) << "bytes ahead " << aheadBytes;
        const int workers = std::max(1, QThread::idealThreadCount() - 1);
        const int allowed = std::min<std::int64_t>(workers, 1 + aheadBytes / setBytes);
        EXPECT_LE(reads.most, allowed) << "bytes ahead " << aheadBytes;
        if (allowed > 1) {
            EXPECT_GT(reads.most, 1) << "bytes ahead " << aheadBytes;
        }
    }
}
