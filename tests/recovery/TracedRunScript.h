#pragma once
// A session that journals a traced run, through the real commands on a document without
// windows: Open a scan holding a wave (a line swinging gently across the sheet), calibrate it,
// New Segment, Follow Lines on, the segment's first point pressed near the wave's start, then
// one press near its far end that journals the run along it, many points in one press. The
// killed-session test runs it in a child process and again in itself as the uninterrupted
// reference.

#include "SessionScript.h"

#include "digitizing/LineFollowing.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace TracedRunScript {

constexpr int Radius = 8;

inline double WaveY(double x)
{
    return 150 + 40 * std::sin((x - 20) / 30);
}

// Where the wave passes column x, as a pixel.
inline QPoint OnWave(int x)
{
    return QPoint(x, int(std::floor(WaveY(x + 0.5))));
}

inline bool WriteMap(const QString &path)
{
    QImage image(SessionScript::MapWidth, SessionScript::MapHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPolygonF wave;
    for (double x = 20; x <= 380; x += 0.5)
        wave << QPointF(x, WaveY(x));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.drawPolyline(wave);
    painter.end();
    return image.save(path, "BMP");
}

// Open, a calibration, New Segment, Follow Lines on and the segment's first point.
inline void Begin(SessionScript::Document &doc, LineFollowing &following, const std::string &bitmap,
                  const std::string &boundary)
{
    using SessionScript::Kind;
    SessionScript::Run(doc, {Kind::Open}, bitmap, boundary);
    SessionScript::Run(doc, {Kind::Calibrate}, bitmap, boundary);
    SessionScript::Run(doc, {Kind::NewSegment}, bitmap, boundary);
    following.SetOn(true);
    following.Press(doc.Ctx, OnWave(24) + QPoint(0, 2), Radius);
}

// The press near the wave's far end: the run along it.
inline void PressRun(SessionScript::Document &doc, LineFollowing &following)
{
    following.Press(doc.Ctx, OnWave(376) + QPoint(0, -2), Radius);
}

} // namespace TracedRunScript
