// Draws the main window's icons and prints them as the C++ table of base64 PNG text that
// src/tessary/BrevantIconData.inc holds. Not part of the build; run by hand after changing a drawing:
//
//   g++ -std=c++20 -fPIC tools/generate_brevant_icons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/gen
//   QT_QPA_PLATFORM=offscreen /tmp/gen > src/tessary/BrevantIconData.inc

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&)>;

QImage render(int side, const Draw& draw)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

QPainterPath roundedSquare(int side)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(2, 2, side - 4, side - 4), side / 6.0, side / 6.0);
    return path;
}

void arrowHead(QPainter& p, QPointF tip, double angleDeg, double size, const QColor& colour)
{
    const double a = angleDeg * M_PI / 180.0;
    const QPointF back(tip.x() - size * std::cos(a), tip.y() + size * std::sin(a));
    const QPointF normal(size * 0.6 * std::sin(a), size * 0.6 * std::cos(a));
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(back + normal);
    head.lineTo(back - normal);
    head.closeSubpath();
    p.fillPath(head, colour);
}

void windowIcon(QPainter& p)
{
    QLinearGradient g(0, 0, 48, 48);
    g.setColorAt(0, QColor("#bdd7ee"));
    g.setColorAt(1, QColor("#1f4e79"));
    const QPainterPath frame = roundedSquare(48);
    p.fillPath(frame, g);
    p.setClipPath(frame);
    QPainterPath hill;
    hill.moveTo(0, 48);
    hill.lineTo(0, 34);
    hill.cubicTo(14, 20, 30, 24, 48, 34);
    hill.lineTo(48, 48);
    hill.closeSubpath();
    p.fillPath(hill, QColor("#2e75b6"));
    p.setClipping(false);
    p.setBrush(QColor("#ffd966"));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(33, 15), 6, 6);
    QPen dashed(QColor("#ed7d31"), 1.6, Qt::DashLine);
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(24.5, 6.5, 17, 17));
}

void brushIcon(QPainter& p)
{
    p.fillPath(roundedSquare(48), QColor("#66bb6a"));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(36, 10), QPointF(22, 25));
    QPainterPath bristles;
    bristles.moveTo(21, 23);
    bristles.cubicTo(27, 28, 24, 36, 12, 38);
    bristles.cubicTo(13, 32, 14, 26, 21, 23);
    p.fillPath(bristles, Qt::white);
}

void changeLabelIcon(QPainter& p)
{
    const QPainterPath frame = roundedSquare(48);
    p.setClipPath(frame);
    QPainterPath upper;
    upper.moveTo(0, 0);
    upper.lineTo(48, 0);
    upper.lineTo(0, 48);
    upper.closeSubpath();
    QPainterPath lower;
    lower.moveTo(48, 0);
    lower.lineTo(48, 48);
    lower.lineTo(0, 48);
    lower.closeSubpath();
    p.fillPath(upper, QColor("#00ff00"));
    p.fillPath(lower, QColor("#ffff00"));
}

// Pale sky, a sun, three peaks (low left, middle, high right); `blue` picks the marked peak.
void thresholdIcon(QPainter& p, int blue)
{
    const QPainterPath frame = roundedSquare(48);
    p.fillPath(frame, QColor("#bdd7ee"));
    p.setClipPath(frame);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#ffc000"));
    p.drawEllipse(QPointF(12, 12), 5, 5);
    const struct {
        double left, top, right, peakX;
    } peaks[] = {{2, 30, 22, 12}, {14, 22, 36, 25}, {26, 12, 48, 37}};
    // Highest peak drawn first so that lower ones stand in front.
    for (int i = 2; i >= 0; --i) {
        QPainterPath peak;
        peak.moveTo(peaks[i].left, 46);
        peak.lineTo(peaks[i].peakX, peaks[i].top);
        peak.lineTo(peaks[i].right, 46);
        peak.closeSubpath();
        p.fillPath(peak, i == blue ? QColor("#4472c4") : QColor("#a5a5a5"));
        p.strokePath(peak, QPen(QColor("#ffffff"), 1));
    }
}

void resetIcon(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#24b9cc"));
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(8, 8, 16, 16), 60 * 16, 280 * 16);
    arrowHead(p, QPointF(12.5, 8.5), 200, 5, Qt::white);
}

void discIcon(QPainter& p, const QColor& fill)
{
    p.setBrush(fill);
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QRectF(2, 2, 28, 28));
}

void runIcon(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    const QRectF circle(9, 9, 30, 30);
    p.drawArc(circle, 100 * 16, 140 * 16);
    p.drawArc(circle, 280 * 16, 140 * 16);
    arrowHead(p, QPointF(37.5, 15), 300, 9, colour);
    arrowHead(p, QPointF(10.5, 33), 120, 9, colour);
}

void transposeIcon(QPainter& p, bool filled)
{
    const QColor blue("#2aa5e3");
    p.setPen(QPen(blue, 2.5));
    p.setBrush(filled ? QBrush(blue) : QBrush(Qt::NoBrush));
    p.drawRect(QRectF(6, 20, 10, 24));    // upright bar, lower left
    p.drawRect(QRectF(20, 6, 24, 10));    // lying bar, upper right
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(blue, 2.5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath curve;
    curve.moveTo(32, 19);
    curve.quadTo(32, 30, 21, 30);
    p.drawPath(curve);
    arrowHead(p, QPointF(18, 30), 180, 6, blue);
}

void cornerArrows(QPainter& p, bool outwards)
{
    const QColor blue("#0593ff");
    p.setPen(QPen(blue, 3.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre(24, 24);
    const QPointF corners[] = {{6, 6}, {42, 6}, {42, 42}, {6, 42}};
    for (const QPointF& corner : corners) {
        const QPointF near = centre + (corner - centre) * 0.3;
        const QPointF far = centre + (corner - centre) * 0.92;
        const QPointF from = outwards ? near : far;
        const QPointF to = outwards ? far : near;
        p.drawLine(from, to - (to - from) * 0.25);
        const double angle = std::atan2(-(to.y() - from.y()), to.x() - from.x()) * 180.0 / M_PI;
        arrowHead(p, to, angle, 9, blue);
    }
}

QByteArray base64Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const std::vector<std::pair<const char*, QImage>> icons = {
        {"windowIcon", render(48, windowIcon)},
        {"brush", render(48, brushIcon)},
        {"changeLabel", render(48, changeLabelIcon)},
        {"thresholdLow", render(48, [](QPainter& p) { thresholdIcon(p, 0); })},
        {"thresholdUp", render(48, [](QPainter& p) { thresholdIcon(p, 2); })},
        {"thresholdRange", render(48, [](QPainter& p) { thresholdIcon(p, 1); })},
        {"reset", render(32, resetIcon)},
        {"OFF", render(32, [](QPainter& p) { discIcon(p, QColor("#f44336")); })},
        {"ON", render(32, [](QPainter& p) { discIcon(p, QColor("#4caf50")); })},
        {"run", render(48, [](QPainter& p) { runIcon(p, QColor("#e1b316")); })},
        {"run-disabled", render(48, [](QPainter& p) { runIcon(p, QColor("#70590b")); })},
        {"transpose-on", render(48, [](QPainter& p) { transposeIcon(p, true); })},
        {"transpose-off", render(48, [](QPainter& p) { transposeIcon(p, false); })},
        {"expand", render(48, [](QPainter& p) { cornerArrows(p, true); })},
        {"collapse", render(48, [](QPainter& p) { cornerArrows(p, false); })},
    };
    std::printf("// Generated by tools/generate_brevant_icons.cpp: icon name -> base64 PNG. Do not edit.\n");
    std::printf("constexpr std::pair<const char*, const char*> kBrevantIcons[] = {\n");
    for (const auto& [name, image] : icons) {
        const QByteArray text = base64Png(image);
        std::printf("    {\"%s\",\n", name);
        for (qsizetype i = 0; i < text.size(); i += 96)
            std::printf("     \"%s\"%s\n", text.mid(i, 96).constData(), i + 96 >= text.size() ? "}," : "");
    }
    std::printf("};\n");
    return 0;
}
