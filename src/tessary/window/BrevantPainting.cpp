// What a view's plot reports while the user works in it: the cursor (status texts, and the cursor
// drawn in the other views), a tool size or angle changed in the plot (toolbox and other views),
// and an edited label map (stored under the selected map, mirrored into the other views, counted).
#include "window/Brevant.h"

#include "window/BrevantInteraction.h"
#include "window/BrevantLabelCounts.h"
#include "log/BrevantLog.h"
#include "window/BrevantStatusPacing.h"
#include "window/BrevantViews.h"
#include "panels/Jintor.h"
#include "views/Fenwix.h"
#include "host/plot/TessaryPlot.h"

#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessary {

namespace {

template <class F> QString shortestFloatText(F value)
{
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

// The sample at `byteOffset` of `image` as text: integers in decimal, floating point in the shortest
// form that reads back to the same value.
QString sampleText(const core::NdArray& image, std::int64_t byteOffset)
{
    const auto* p = static_cast<const std::byte*>(image.data()) + byteOffset;
    auto read = [p](auto tag) {
        decltype(tag) v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    switch (image.dtype()) {
    case core::DType::Bool: return read(std::uint8_t{}) ? QStringLiteral("True") : QStringLiteral("False");
    case core::DType::Int8: return QString::number(read(std::int8_t{}));
    case core::DType::UInt8: return QString::number(read(std::uint8_t{}));
    case core::DType::Int16: return QString::number(read(std::int16_t{}));
    case core::DType::UInt16: return QString::number(read(std::uint16_t{}));
    case core::DType::Int32: return QString::number(read(std::int32_t{}));
    case core::DType::UInt32: return QString::number(read(std::uint32_t{}));
    case core::DType::Int64: return QString::number(read(std::int64_t{}));
    case core::DType::UInt64: return QString::number(read(std::uint64_t{}));
    case core::DType::Float32: return shortestFloatText(read(float{}));
    case core::DType::Float64: return shortestFloatText(read(double{}));
    }
    return {};
}

// "index: " and the sample(s) at (row, col); none for a layout other than H x W or H x W x C.
std::optional<QString> pixelText(const core::NdArray& image, std::int64_t row, std::int64_t col)
{
    const auto& s = image.strides();
    const std::int64_t base = row * s[0] + col * s[1];
    if (image.ndim() == 2) return QStringLiteral("index: ") + sampleText(image, base);
    if (image.ndim() != 3 || image.dim(2) < 1) return std::nullopt;
    QStringList samples;
    const std::int64_t channels = image.dim(2) == 1 ? 1 : image.dim(2);
    for (std::int64_t c = 0; c < channels; ++c) samples << sampleText(image, base + c * s[2]);
    return QStringLiteral("index: ") + samples.join(QStringLiteral(", "));
}

// Truncates toward zero; a position that is no number counts as outside every image.
std::optional<std::int64_t> truncated(double v)
{
    if (!std::isfinite(v) || std::abs(v) > 1e15) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(v));
}

}  // namespace

const core::NdArray* currentSelectedMap(const BrevantClass& window)
{
    return window.series().currentSelectedMap();
}

bool isCurrentMap(const BrevantClass& window, const core::NdArray& map)
{
    const core::NdArray* current = currentSelectedMap(window);
    return current && current->sharesBufferWith(map) && current->data() == map.data() && current->shape() == map.shape();
}

void BrevantClass::onMousePosChanged(const QPointF& pos, const QString& plotSource)
{
    Fenwix* source = viewOfLetter(*this, plotSource);
    if (!source || !source->tessary_plot->imageData) return;
    const core::NdArray& image = *source->tessary_plot->imageData;
    const std::optional<std::int64_t> x = truncated(pos.x());
    const std::optional<std::int64_t> y = truncated(pos.y());
    const bool inside = image.ndim() >= 2 && x && y && *x >= 0 && *x < image.dim(1) && *y >= 0 && *y < image.dim(0);
    if (inside) {
        if (status_mouse_pos) status_mouse_pos->setText(QStringLiteral("%1x, %2y").arg(*x).arg(*y));
        if (const std::optional<QString> text = pixelText(image, *y, *x); text && status_pixel_value_pos)
            status_pixel_value_pos->setText(*text);
    } else {
        if (status_mouse_pos) status_mouse_pos->setText(QStringLiteral("x , y "));
        if (status_pixel_value_pos) status_pixel_value_pos->setText(QStringLiteral("index: "));
    }
    for (const LetteredView& v : otherViews(*this, plotSource)) v.view->tessary_plot->setCursorPos(pos);
}

void BrevantClass::onToolSizeChangedFromPlot(int value, const QString& plotSource)
{
    int shown = value;
    if (toolbox_form) {
        // Every view paints with the size the toolbox shows: a value beyond its range comes into it,
        // in the source view too.
        QSpinBox* size = toolbox_form->spinBox_size;
        shown = std::clamp(value, size->minimum(), size->maximum());
        const QSignalBlocker block(size);
        size->setValue(shown);
    }
    for (const LetteredView& v : otherViews(*this, plotSource)) v.view->tessary_plot->setCursorSize(shown);
    if (shown != value)
        if (Fenwix* source = viewOfLetter(*this, plotSource)) source->tessary_plot->setCursorSize(shown);
}

void BrevantClass::onToolAngleChangedFromPlot(int value, const QString& plotSource)
{
    if (toolbox_form) {
        const QSignalBlocker block(toolbox_form->spinBox_angle);
        toolbox_form->spinBox_angle->setValue(value);
    }
    for (const LetteredView& v : otherViews(*this, plotSource)) v.view->tessary_plot->setToolAngle(value);
}

void BrevantClass::onLabelImageChanged(const core::NdArray& img, bool preview, int, const host::LabelEdit& pre,
                                       const QString& plotSource)
{
    // The counts follow the edited buffer whatever happens below, so they never fall behind it.
    LabelCountTracker& counts = labelCountsOf(*this);
    counts.noteEdit(img, pre);

    // The edit marks the image it was bound to when it started, whatever is current now.
    const std::optional<int> edited = series_->applyEdit(img, !preview, pre);
    // The other views follow only an edit of the map they show with the current image.
    if (!edited || *edited != series_->currentIndex() || !isCurrentMap(*this, img)) return;
    // During a stroke the text follows at most once per frame; its end shows the last one.
    const QString percentages = labelPercentText(counts.countsOf(img));
    if (preview) labelPercentTextOf(*this).show(percentages);
    else labelPercentTextOf(*this).showNow(percentages);
    for (const LetteredView& v : otherViews(*this, plotSource))
        _set_label_image_on_plot(v.view->tessary_plot, img, viewImageAt(*this, v.letter, *edited), &pre);
}

}  // namespace tessary
