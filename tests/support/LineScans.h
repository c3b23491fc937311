#pragma once
// Scans with lines whose centres are known, for the tests of Follow Lines: white paper, black
// anti-aliased lines, the calibration rectangle's corners at (20, 280), (380, 20), (20, 20) and
// (380, 280).

#include <QImage>
#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace LineScans {

constexpr int Width = 400;
constexpr int Height = 300;

// A white scan with `lines` drawn on it in black, anti-aliased, `width` pixels wide.
inline QImage Scan(const std::vector<QLineF> &lines, double width)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    for (const QLineF &line : lines)
        painter.drawLine(line);
    return image;
}

// A line that bends at known places, far from the corners: the way a traced run has to bend.
inline const std::vector<QPointF> Bends{{40, 250}, {130, 190}, {210, 235}, {300, 110}, {360, 60}};

// The bent line, 3 pixels wide; with `frame`, the calibration rectangle too, 2 pixels wide.
inline QImage BentScan(bool frame = false)
{
    std::vector<QLineF> lines;
    for (std::size_t i = 0; i + 1 < Bends.size(); ++i)
        lines.emplace_back(Bends[i], Bends[i + 1]);
    QImage image = Scan(lines, 3);
    if (frame) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(QRectF(20.5, 20.5, 360, 260));
    }
    return image;
}

// How far `point` lies from the polyline through `line`.
inline double DistanceToPolyline(QPointF point, const std::vector<QPointF> &line)
{
    double nearest = 1e300;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = line[i], ab = line[i + 1] - a;
        const double length2 = QPointF::dotProduct(ab, ab);
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(point - a, ab) / length2, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, QLineF(point, a + ab * t).length());
    }
    return nearest;
}

// How far `point` lies from the bent line's centre.
inline double DistanceToBends(QPointF point)
{
    return DistanceToPolyline(point, Bends);
}

inline QPointF MiddleOfPixel(QPoint pixel)
{
    return QPointF(pixel) + QPointF(0.5, 0.5);
}

} // namespace LineScans
