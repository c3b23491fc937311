#pragma once
// Scans drawn for the tests of line following, each with the true centre of the line to be
// followed: straight lines, curves, crossings, forks, dashes, speckle, ragged edges, dropouts,
// a coloured line among black ones, as a two-colour, a grey, a colour or a JPEG picture.

#include "decoders/BmpDecoder.h"
#include "decoders/JpegDecoder.h"
#include "picture/Picture.h"
#include "support/LineScans.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace SyntheticLines {

constexpr double Pi = 3.14159265358979323846;

enum class Storage { OneBit, Grey, Colour, Jpeg };

// A drawn scan: the picture, and the centre of the line to follow, finely sampled.
struct Scene {
    QImage Image;
    std::vector<QPointF> Centre;
};

// The polyline of a path, a point every quarter pixel.
inline std::vector<QPointF> Sampled(const QPainterPath &path)
{
    std::vector<QPointF> points;
    const double length = path.length();
    const int count = std::max(2, int(length * 4));
    for (int i = 0; i <= count; ++i)
        points.push_back(path.pointAtPercent(path.percentAtLength(length * i / count)));
    return points;
}

using LineScans::DistanceToPolyline;

// Where along `line` the point nearest `p` lies, as an index into it.
inline std::size_t NearestIndex(QPointF p, const std::vector<QPointF> &line)
{
    std::size_t best = 0;
    double bestDistance = 1e300;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const double d = std::hypot(p.x() - line[i].x(), p.y() - line[i].y());
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}


inline QPen Pen(QColor colour, double width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(colour, width, style, Qt::FlatCap, Qt::RoundJoin);
    return pen;
}

// A blank sheet of `size`, paper white or toned.
inline QImage Sheet(QSize size, QRgb paper = qRgb(255, 255, 255))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(paper);
    return image;
}

// The scan as the program holds it: through the BMP decoder (two-colour, grey or colour) or
// the JPEG decoder, as Open would read it.
inline Picture Stored(const QImage &image, Storage storage)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    switch (storage) {
    case Storage::OneBit:
        image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither).save(&buffer, "BMP");
        break;
    case Storage::Grey:
        image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_Indexed8).save(&buffer, "BMP");
        break;
    case Storage::Colour:
        image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
        break;
    case Storage::Jpeg:
        image.save(&buffer, "JPG", 75);
        return DecodeJpeg(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    }
    return DecodeBmp(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
}

// Dots of ink scattered over the sheet, none nearer the line's centre than `clear` pixels.
inline void Speckle(QImage &image, const std::vector<QPointF> &centre, double clear, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(0, image.width()), y(0, image.height());
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int placed = 0; placed < count;) {
        const QPointF p(x(random), y(random));
        if (DistanceToPolyline(p, centre) < clear)
            continue;
        painter.drawRect(QRectF(p, QSizeF(1 + random() % 2, 1 + random() % 2)));
        ++placed;
    }
}

// Edges made ragged: pixels along both edges of a line `width` wide, added in `ink` or taken
// away to `paper` at random, a pixel's worth either way.
inline void Ragged(QImage &image, const std::vector<QPointF> &centre, double width, QRgb ink, QRgb paper,
                   unsigned seed)
{
    std::mt19937 random(seed);
    for (std::size_t i = 0; i + 1 < centre.size(); i += 6) {
        const QPointF along = centre[i + 1] - centre[i];
        const double length = std::hypot(along.x(), along.y());
        if (length <= 0)
            continue;
        const QPointF across(-along.y() / length, along.x() / length);
        for (const double side : {-1.0, 1.0}) {
            const bool add = random() % 2 == 0;
            const QPointF edge = centre[i] + across * (side * (width / 2 + (add ? 0.5 : -0.5)));
            const QPoint pixel(int(std::floor(edge.x())), int(std::floor(edge.y())));
            if (image.rect().contains(pixel))
                image.setPixel(pixel, add ? ink : paper);
        }
    }
}

} // namespace SyntheticLines
