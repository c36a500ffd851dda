#pragma once
// A set-up main window in a temporary home folder, with helpers to write small image series and to
// let a series' background loader deliver everything it read.

#include "window/Brevant.h"
#include "series/SeriesModel.h"
#include "series/SeriesThreads.h"
#include "series/ImageLoaderThread.h"
#include "panels/Quillet.h"
#include "core/Errors.h"
#include "core/NdArray.h"
#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStatusBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace loadingtest {

// A grey PNG (or any Qt-writable format by suffix) of `width` x `height` filled with `value`.
inline QString writeImage(const QString& path, int width, int height, int value = 0)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(value);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

inline core::NdArray filledMap(std::int64_t h, std::int64_t w, std::uint8_t value)
{
    core::NdArray map(core::DType::UInt8, {h, w});
    std::fill_n(map.ptr<std::uint8_t>(), map.size(), value);
    return map;
}

// A TIFF label-map file holding `map` as "Default", with `notes`; folders are created as needed.
inline void writeTiffMap(const QString& file, const core::NdArray& map, const QString& notes = {})
{
    QDir().mkpath(QFileInfo(file).path());
    host::FileIO::write_stack_image_file(file, map, core::LabelColorTable(),
                                         host::records::tiffDescription(notes, {QStringLiteral("Default")}));
}

// A file holding exactly `bytes` (a damaged image or label-map file).
inline void writeBytes(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

class WindowInHome : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        window = std::make_unique<tessary::BrevantClass>(nullptr, nullptr);
        for (int turn = 0; turn < 20 && window->current_step < 7; ++turn) QCoreApplication::processEvents();
        ASSERT_NE(window->label_panel_form, nullptr);
    }
    void TearDown() override
    {
        window.reset();
        qputenv("HOME", oldHome);
    }

    QString path(const QString& name) const { return home.filePath(name); }
    Ui_FormLabelPanel& panel() const { return *window->label_panel_form; }
    QString status() const { return window->statusbar->currentMessage(); }

    // Every set, the first too, is read off the GUI thread: serves events until the load's first set
    // is in and shown (or nothing is loading). Sets read after it may have come in with it: what the
    // status bar said once the first set was shown is kept in `firstSetStatus`.
    void waitForFirstSet()
    {
        tessary::SeriesModel& model = window->series();
        const QThread* loader = window->imageLoaderThread_img();
        if (model.loadedImageCount() > 0 || !loader || loader->isFinished()) return;
        QEventLoop loop;
        QObject::connect(&model, &tessary::SeriesModel::recordLoaded, &loop, [this, &loop](int index) {
            if (index != 0) return;
            firstSetStatus = status();
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_GT(model.loadedImageCount(), 0);
    }

    // Serves the series' loader until it ends (it waits for the window to take its sets), then hands
    // the last sets to the window.
    void finishBackgroundLoad()
    {
        ASSERT_TRUE(testsupport::serveEventsUntilFinished(window->imageLoaderThread_img()));
        QCoreApplication::processEvents();
    }

    // Lets the reads that follow a shown image start, every read of a set whose pixels were given
    // back end, and hands what they read to the window.
    void finishSetReads()
    {
        for (int turn = 0; turn < 10; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            const tessary::SeriesThreads& threads = window->series().threads();
            if (threads.indicesBeingRead().empty()) break;
            for (int index : threads.indicesBeingRead())
                if (QThread* loader = threads.setReadLoader(index)) {
                    ASSERT_TRUE(loader->wait(30000));
                }
        }
        ASSERT_TRUE(window->series().threads().indicesBeingRead().empty());
    }

    QTemporaryDir home;
    QString firstSetStatus;
    QByteArray oldHome;
    std::unique_ptr<tessary::BrevantClass> window;
};

}  // namespace loadingtest
