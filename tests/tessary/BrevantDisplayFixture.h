#pragma once
// A main window whose set-up has run, with small image sets put straight into its lists.

#include "window/Brevant.h"
#include "ImageRecordColumns.h"
#include "panels/Jintor.h"
#include "panels/Quillet.h"
#include "views/Fenwix.h"
#include "graphics/dock/Dock.h"
#include "host/plot/TessaryPlot.h"

#include "core/LogCapture.h"
#include "core/NdArray.h"

#include <QApplication>
#include <QRect>
#include <QLabel>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <memory>

class LabelingWindow : public testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<tessary::BrevantClass>(nullptr, nullptr);
        for (int i = 0; i < 20 && window->current_step < 7; ++i) QCoreApplication::processEvents();
        ASSERT_EQ(window->current_step, 7);
    }

    tessary::BrevantClass& w() { return *window; }
    host::TessaryPlot* plot(char letter)
    {
        tessary::Fenwix* views[] = {w().widget_labeler_a, w().widget_labeler_b, w().widget_labeler_c,
                                    w().widget_labeler_d};
        return views[letter - 'A']->tessary_plot;
    }
    std::vector<host::TessaryPlot*> plots() { return {plot('A'), plot('B'), plot('C'), plot('D')}; }

    // An h x w grey image whose pixel (r, c) is seed + r * w + c (mod 256).
    static core::NdArray image(std::int64_t h, std::int64_t width, int seed = 0)
    {
        core::NdArray a(core::DType::UInt8, {h, width});
        for (std::int64_t r = 0; r < h; ++r)
            for (std::int64_t c = 0; c < width; ++c) a.at<std::uint8_t>({r, c}) = static_cast<std::uint8_t>(seed + r * width + c);
        return a;
    }
    static core::NdArray zeros(std::int64_t h, std::int64_t width) { return core::NdArray(core::DType::UInt8, {h, width}); }

    // Appends one image set: the image, its three references (none by default) and the map "Default".
    void addSet(const core::NdArray& img, std::optional<core::NdArray> ref = std::nullopt, const QString& path = {},
                const QString& notes = {})
    {
        core::LabelMapDict maps;
        maps.set(QStringLiteral("Default"), zeros(img.dim(0), img.dim(1)));
        tessary::ImageRecord record = recordtest::readRecord(path, img, maps, notes);
        record.ref1 = record.ref2 = record.ref3 = ref;
        std::vector<tessary::ImageRecord> records = w().series().records();
        records.push_back(std::move(record));
        w().series().replaceSeries(std::move(records));
    }
    // Shows set 0 through the navigation rebuild, and runs its deferred second display.
    void showFirst()
    {
        w()._sync_image_navigation_ui(0);
        QCoreApplication::processEvents();
    }
    // Shows the window with the reference docks, so that views B to D are visible.
    void showAllViews()
    {
        w().resize(1200, 900);
        w().show();
        for (graphics::Dock* dock : {w().dock_b, w().dock_c, w().dock_d}) dock->setVisible(true);
        QCoreApplication::processEvents();
    }
    // What the plot of `letter` does for an edit: writes `value` into `rect` of the map it shows and
    // reports the edit with the pixels it replaced.
    host::LabelEdit paint(char letter, const QRect& rect, std::uint8_t value)
    {
        host::TessaryPlot* p = plot(letter);
        core::NdArray label = *p->labelImageData();
        std::vector<host::LabelPatch> patches{host::capturePatch(label, rect)};
        label.asMat()(cv::Rect(rect.x(), rect.y(), rect.width(), rect.height())).setTo(value);
        const host::LabelEdit edit(host::LabelEdit::newStep(), host::LabelEdit::Kind::Edit, std::move(patches));
        Q_EMIT p->sigLabelImageChanged(label, false, value, edit);
        return edit;
    }
    int spin() const { return window->label_panel_form->spinBox_current_idx->value(); }
    // The map itself (an array shares its buffer: writing into it writes into the image's map).
    core::NdArray map(std::size_t image, const QString& name = QStringLiteral("Default"))
    {
        return *w().series().records().at(image).mask.find(name);
    }
    QString percentText() const { return window->status_label_percent->text(); }

    std::unique_ptr<tessary::BrevantClass> window;
};
