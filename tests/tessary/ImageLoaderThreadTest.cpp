// The background loader on its own: what each delivered set holds, where it stops, and stopping it.
#include "BrevantLoadingFixture.h"

#include "host/FileIO.h"
#include "host/FileIORecords.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

using loadingtest::filledMap;
using loadingtest::writeImage;
using tessary::ImageLoaderThread;

namespace {

struct Delivered {
    int index;
    core::NdArray image, ref1, ref2, ref3;
    core::LabelMapDict maps;
    QString notes;
};

// Runs `loader` to its end and collects what it emitted, in order, on this thread.
std::vector<Delivered> runToEnd(ImageLoaderThread& loader, bool* finished)
{
    std::vector<Delivered> sets;
    QObject receiver;
    QObject::connect(&loader, &ImageLoaderThread::images_loaded, &receiver,
                     [&](int index, const core::NdArray& image, const core::NdArray& r1, const core::NdArray& r2,
                         const core::NdArray& r3, const core::LabelMapDict& maps, const QString& notes) {
                         sets.push_back({index, image, r1, r2, r3, maps, notes});
                     });
    *finished = false;
    QObject::connect(&loader, &ImageLoaderThread::load_finished, &receiver, [finished] { *finished = true; });
    loader.start();
    EXPECT_TRUE(loader.wait(30000));
    QCoreApplication::processEvents();
    return sets;
}

}  // namespace

class ImageLoaderThreadTest : public loadingtest::WindowInHome {};

TEST_F(ImageLoaderThreadTest, DeliversEachSetWithStandInsForWhatCannotBeRead)
{
    const QString a = writeImage(path("a.png"), 5, 3, 7);
    const QString ref = writeImage(path("r.png"), 5, 3, 200);
    core::LabelMapDict maps;
    maps.set("vessels", filledMap(3, 5, 2));
    host::FileIO::write_vrk_file(path("a_lmp.vrk"), host::records::vrkRecord(maps, {}, "Poor@blurry"));

    // The second record names a missing image; the lists' shortest length (2) ends the series.
    ImageLoaderThread loader({a, path("missing.png"), path("never-read.png")}, {ref, ""}, {"", ""}, {"", "", ""},
                             {path("a_lmp.vrk"), "", ""});
    ASSERT_EQ(loader.file_paths.size(), 2u);
    bool finished = false;
    const std::vector<Delivered> sets = runToEnd(loader, &finished);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(loader.file_paths.empty());
    ASSERT_EQ(sets.size(), 2u);

    EXPECT_EQ(sets[0].index, 0);
    EXPECT_EQ(sets[0].image.value({0, 0}), 7.0);
    EXPECT_EQ(sets[0].ref1.value({0, 0}), 200.0);
    EXPECT_TRUE(sets[0].ref2.sharesBufferWith(sets[0].image));
    EXPECT_EQ(sets[0].maps.keys(), QStringList{"vessels"});
    EXPECT_TRUE(sets[0].maps.find("vessels")->equals(filledMap(3, 5, 2)));
    EXPECT_EQ(sets[0].notes, "Poor@blurry");

    EXPECT_EQ(sets[1].index, 1);
    EXPECT_TRUE(sets[1].image.equals(core::NdArray(core::DType::UInt8, {512, 512})));
    for (const core::NdArray* r : {&sets[1].ref1, &sets[1].ref2, &sets[1].ref3})
        EXPECT_TRUE(r->sharesBufferWith(sets[1].image));
    EXPECT_EQ(sets[1].maps.keys(), QStringList{"Default"});
    EXPECT_TRUE(sets[1].maps.find("Default")->equals(filledMap(512, 512, 0)));
    EXPECT_EQ(sets[1].notes, "");
}

TEST_F(ImageLoaderThreadTest, EmptyListsOnlyReportTheEnd)
{
    ImageLoaderThread loader({}, {}, {}, {}, {});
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
    const QStringList images(200, a), none(200, QString());
    auto loader = std::make_unique<ImageLoaderThread>(images, none, none, none, none);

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
