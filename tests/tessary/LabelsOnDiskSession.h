#pragma once
// A home folder, a host with a workspace and a window driven as a user drives it, and a ledger of the
// labels saved so far that is read back from disk: the fixture of the tests of labels on disk.
#include "window/Brevant.h"
#include "window/BrevantDragDrop.h"
#include "series/LoaderSettings.h"
#include "dialogs/DialogLoadImg/Dorvel.h"
#include "series/FolderScan.h"
#include "dialogs/DialogLoadImg/Hollent.h"
#include "panels/Jintor.h"
#include "panels/Quillet.h"
#include "views/Fenwix.h"
#include "core/Prompts.h"
#include "host/kit/AppContext.h"
#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"
#include "host/python/LoaderFunctions.h"
#include "host/plot/TessaryPlot.h"
#include "host/kit/WorkspaceManager.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>

#include <sys/resource.h>

namespace {

// One pixel of a label map as it must read back from a file.
struct SavedPixel {
    int x, y, label;
};

// A home folder, a host with a workspace, and a window (or a second one: a new run of the program).
class Session {
public:
    Session()
    {
        oldHome_ = qgetenv("HOME");
        oldCwd_ = QDir::currentPath();
        qputenv("HOME", QFile::encodeName(home_.path()));
        QDir::setCurrent(home_.path());
        openWindow();
    }
    ~Session()
    {
        window.reset();
        context_.reset();
        QDir::setCurrent(oldCwd_);
        qputenv("HOME", oldHome_);
    }

    void openWindow(QWidget* parent = nullptr)
    {
        window.reset(new tessary::BrevantClass(parent, context_.get()));
        for (int turn = 0; turn < 20 && window->current_step < 7; ++turn) QCoreApplication::processEvents();
        ASSERT_EQ(window->current_step, 7);
        window->toolbox_form->toolButton_brush->click();
        window->toolbox_form->spinBox_size->setValue(1);
        window->toolbox_form->spinBox_filt->setValue(0);   // a one-pixel stroke is no small region to remove
        window->toolbox_form->spinBox_hole->setValue(0);
    }
    tessary::BrevantClass& w() { return *window; }
    Ui_FormLabelPanel& panel() { return *window->label_panel_form; }
    QString path(const QString& name) const { return home_.filePath(name); }
    QString home() const { return home_.path(); }
    core::DataDict& workspace() { return context_->workspace_manager()->workspace(); }

    QString image(const QString& name, int value = 40)
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).path());
        QImage picture(12, 10, QImage::Format_Grayscale8);
        picture.fill(value);
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
        return file;
    }
    void writeBytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray bytes(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A drop of files or folders, and of workspace references, as the user makes it.
    void drop(const QStringList& names)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& name : names) urls.append(QUrl::fromLocalFile(path(name)));
        mime.setUrls(urls);
        window->_handle_drop(&mime);
        tessary::droppedFolderWalk(*window).waitForLatest();   // folders are walked off the GUI thread
        finishLoading();
    }
    void dropWorkspace(const QString& reference)
    {
        QMimeData mime;
        mime.setText(reference);
        window->_handle_drop(&mime);
        finishLoading();
    }
    void finishLoading()
    {
        ASSERT_TRUE(testsupport::serveEventsUntilFinished(window->imageLoaderThread_img()));
        QCoreApplication::processEvents();
    }

    void chooseSaveFolder(const QString& name)
    {
        QDir().mkpath(path(name));
        prompts.answers.push_back(path(name));
        panel().pushButton_savefolder->click();
    }
    // The load dialog, set up by `choose` as a user would, accepted with OK.
    void loadThroughDialog(const std::function<void(tessary::Dorvel&)>& choose)
    {
        prompts.onDialog = [&](QDialog* dialog) {
            auto* load = qobject_cast<tessary::Dorvel*>(dialog);
            EXPECT_NE(load, nullptr);
            if (!load) return int(QDialog::Rejected);
            choose(*load);
            for (auto series : {tessary::Dorvel::Images, tessary::Dorvel::LabelMaps}) load->folderScan(series).waitForLatest();
            QCoreApplication::processEvents();
            load->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
            return load->result();
        };
        panel().pushButton_load->click();
        prompts.onDialog = nullptr;
        finishLoading();
    }
    // The load dialog with the PNGs of `images` and, as their label maps, the TIFFs of `maps`.
    void loadWithMapFolder(const QString& images, const QString& maps)
    {
        loadThroughDialog([&](tessary::Dorvel& d) {
            d.ui->radioButton_im_folder->click();
            d.ui->lineEdit_filter->setText("*.png");
            d.ui->lineEdit_folder->setText(path(images));
            d.ui->checkBox_lmp->setChecked(true);
            d.ui->radioButton_lmp_folder->click();
            d.ui->lineEdit_lmp_filter->setText("*.tiff");
            d.ui->lineEdit_lmp_folder->setText(path(maps));
        });
    }
    // The label-map loader of a user's script: it reads "<image>.mask.npy"-like files of its own and
    // fails on anything else.
    // A label loader of the user's; by default one that reads no file.
    void chooseCustomLabelLoader(const QByteArray& script_text = "def load_label_map(file_path, app_name='tessary'):\n"
                                                                 "    raise RuntimeError('not a file this loader reads: ' + file_path)\n")
    {
        QFile script(path("userloader.py"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(script_text);
        script.close();
        auto loaded = host::load_functions(path("userloader.py"));
        ASSERT_TRUE(loaded);
        auto settings = std::make_shared<tessary::LoaderSettings>();
        settings->loaded_functions = std::make_shared<const host::LoadedFunctions>(std::move(*loaded));
        settings->label_loader = {"userloader", "load_label_map"};
        window->data_loader_settings = settings;
    }
    // The label at (x, y) of the first map shown in view A now.
    int shownLabel(int x, int y)
    {
        const auto& map = window->widget_labeler_a->tessary_plot->labelImageData();
        return map ? static_cast<int>(map->value({y, x})) : -1;
    }
    QString status() const { return window->statusbar->currentMessage(); }
    void autosave(bool on) { panel().checkBox_autosave->setChecked(on); }
    void next() { panel().pushButton_next->click(); }
    void prev() { panel().pushButton_prev->click(); }
    void answer(QMessageBox::StandardButton button) { prompts.answers.push_back(int(button)); }
    int shown() { return panel().spinBox_current_idx->value(); }

    // A click with the brush (size 1) of label `label` at image pixel (x, y) in view A.
    void paint(int x, int y, int label)
    {
        panel().treeWidget_labels->setSelectedItem(label - 1);
        host::TessaryPlot* plot = window->widget_labeler_a->tessary_plot;
        QGraphicsView* view = plot->scene()->views().value(0);
        ASSERT_NE(view, nullptr);
        const QPoint at = view->mapFromScene(plot->imageItem->mapToScene(QPointF(x + 0.5, y + 0.5)));
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        const int index = shown() - 1;
        ASSERT_EQ(window->series().records().at(static_cast<std::size_t>(index)).mask.at(0).second.value({y, x}), label)
            << window->statusbar->currentMessage().toStdString();
    }

    // The label written so far into `file` (under the home folder), checked by expectOnDisk.
    void saved(const QString& file, SavedPixel pixel) { ledger_[file].push_back(pixel); }
    void expectOnDisk()
    {
        for (const auto& [file, pixels] : ledger_) {
            SCOPED_TRACE(file.toStdString());
            const host::LabelMapRead read = host::FileIO::read_label_map(path(file));
            ASSERT_TRUE(read.maps);
            for (const SavedPixel& p : pixels) EXPECT_EQ(read.maps->at(0).second.value({p.y, p.x}), p.label);
        }
    }
    // The label-map files under `folder`, relative to the home folder.
    QStringList mapFiles(const QString& folder = {}) const
    {
        QStringList found;
        const QDir root(home_.path());
        std::function<void(const QString&)> walk = [&](const QString& dir) {
            for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                if (info.isDir()) walk(info.filePath());
                else if (info.fileName().contains(QLatin1String("_lmp.")) || info.fileName().contains(QLatin1String("_ungradable.")))
                    found.append(root.relativeFilePath(info.filePath()));
            }
        };
        walk(path(folder));
        return found;
    }

    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scopedPrompts{prompts};
    std::unique_ptr<tessary::BrevantClass> window;

private:
    QTemporaryDir home_;
    QByteArray oldHome_;
    QString oldCwd_;
    std::unique_ptr<host::AppContext> context_{host::AppContext::createDefault()};
    std::map<QString, std::vector<SavedPixel>> ledger_;
};

// What the image's note says ("" while it is hidden).
inline QString note(Session& s)
{
    return s.w().label_file_note_view->isHidden() ? QString() : s.w().label_file_note_view->text();
}

// The same picture as Session::image, as a TIFF.
inline QString tiffImage(Session& s, const QString& name, int value)
{
    QDir().mkpath(QFileInfo(s.path(name)).path());
    QImage picture(12, 10, QImage::Format_Grayscale8);
    picture.fill(value);
    EXPECT_TRUE(picture.save(s.path(name), "TIFF"));
    return s.path(name);
}

// A second window of the same user on the same files (another program instance).
struct SecondWindow {
    SecondWindow()
    {
        other.window.reset();
        other.openWindow();
    }
    void drop(Session& s, const QString& name)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(s.path(name))});
        other.w()._handle_drop(&mime);
        tessary::droppedFolderWalk(other.w()).waitForLatest();
        other.finishLoading();
    }
    Session other;
};

struct Row {
    const char* name;
    std::function<void(Session&)> run;
};

}  // namespace
