// Following lines on scans drawn here, whose centres are known: every journalled point within
// a pixel of the centre, the path through them within two pixels of it all along (no shortcut,
// no wrong branch, no detour), at most one point per four pixels of line; straight through
// crossings, the pointer's way at forks, across dashes and dropouts but never onto a line
// beside, and the line of the colour pressed among black ones; on two-colour, grey, colour and
// JPEG pictures.

#include "tracing/LineFollower.h"

#include "SyntheticLines.h"

#include <QtTest>

using namespace SyntheticLines;

namespace {

// A scan drawn for one case, with where the user presses first and where the pointer then rests.
struct Case {
    Scene Drawn;
    QPointF From;
    QPointF To;
    double Width = 1;
};

QPoint PixelAt(QPointF p)
{
    return {int(std::floor(p.x())), int(std::floor(p.y()))};
}

QPointF Middle(QPoint p)
{
    return {p.x() + 0.5, p.y() + 0.5};
}

// One line from `a` to `b` (and on through `more`), `width` pixels wide in `colour`.
Case Line(QSize size, std::vector<QPointF> points, double width, bool smooth, QColor colour = Qt::black,
          Qt::PenStyle style = Qt::SolidLine)
{
    Case c;
    c.Drawn.Image = Sheet(size);
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    QPainter painter(&c.Drawn.Image);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setPen(Pen(colour, width, style));
    painter.drawPath(path);
    c.Drawn.Centre = Sampled(path);
    c.From = points.front();
    c.To = points.back();
    c.Width = width;
    return c;
}

// A line at `degrees` through the middle of a 400 x 400 sheet, 300 pixels long.
Case Straight(double degrees, double width, bool smooth)
{
    const QPointF middle(200.3, 199.6);
    const QPointF half(150 * std::cos(degrees * Pi / 180), 150 * std::sin(degrees * Pi / 180));
    Case c = Line({400, 400}, {middle - half, middle + half}, width, smooth);
    // Pressed just beside the line, the pointer resting just beside its other end.
    const QPointF across(-half.y() / 150, half.x() / 150);
    c.From = c.From + (half / 150) * 6 + across * (width / 2 + 1.5);
    c.To = c.To - (half / 150) * 6 - across * (width / 2 + 1.5);
    return c;
}

Case Curve(double width, bool smooth)
{
    Case c;
    c.Drawn.Image = Sheet({500, 400});
    QPainterPath path(QPointF(40, 200));
    path.cubicTo(QPointF(140, 20), QPointF(260, 380), QPointF(460, 180));
    QPainter painter(&c.Drawn.Image);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setPen(Pen(Qt::black, width));
    painter.drawPath(path);
    c.Drawn.Centre = Sampled(path);
    c.From = c.Drawn.Centre[40];
    c.To = c.Drawn.Centre[c.Drawn.Centre.size() - 40];
    c.Width = width;
    return c;
}

// The traced line crossed halfway by another at `degrees`.
Case Crossing(double degrees, double width, double crossingWidth)
{
    Case c = Line({400, 400}, {{30.4, 210.2}, {370.4, 190.2}}, width, true);
    QPainter painter(&c.Drawn.Image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Pen(Qt::black, crossingWidth));
    const QPointF middle(200.4, 200.2);
    const double angle = std::atan2(-20.0, 340.0) + degrees * Pi / 180;
    const QPointF reach(160 * std::cos(angle), 160 * std::sin(angle));
    painter.drawLine(middle - reach, middle + reach);
    c.From = {40.4, 209.6};
    c.To = {360.4, 190.8};
    return c;
}

// A trunk that forks into two branches; the pointer rests on branch `towards` (0 upper, 1 lower).
Case Fork(int towards)
{
    Case c;
    c.Drawn.Image = Sheet({400, 300});
    QPainterPath trunk(QPointF(30, 150.5));
    trunk.lineTo(QPointF(200, 150.5));
    QPainterPath upper(trunk), lower(trunk);
    upper.lineTo(QPointF(370, 90.5));
    lower.lineTo(QPointF(370, 210.5));
    QPainter painter(&c.Drawn.Image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Pen(Qt::black, 2));
    painter.drawPath(upper);
    painter.drawPath(lower);
    c.Drawn.Centre = Sampled(towards == 0 ? upper : lower);
    c.From = {40, 152};
    c.To = towards == 0 ? QPointF(355, 93) : QPointF(355, 208);
    c.Width = 2;
    return c;
}

// A line broken by a 3-pixel dropout and cut by lettering.
Case Broken()
{
    Case c = Line({420, 240}, {{30.5, 120.5}, {390.5, 120.5}}, 2, false);
    QPainter painter(&c.Drawn.Image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(150, 110, 3, 20), Qt::white);
    painter.setPen(Qt::white);
    painter.fillRect(QRectF(250, 116, 10, 9), Qt::white); // lettering's white halo
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(QPointF(251, 126), QStringLiteral("A"));
    return c;
}

// A dashed line with a line 5 pixels beside it that carries on where the dashes' gaps are.
Case DashedBesideSolid()
{
    Case c = Line({420, 240}, {{30.5, 100.5}, {390.5, 100.5}}, 1, false, Qt::black, Qt::DashLine);
    QPainter painter(&c.Drawn.Image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Pen(Qt::black, 1));
    painter.drawLine(QPointF(30.5, 105.5), QPointF(390.5, 105.5));
    c.From = {35, 98};
    c.To = {380, 98};
    return c;
}

// A red boundary among black contours and black lettering, on toned paper.
Case RedAmongBlack()
{
    Case c;
    const QRgb paper = qRgb(246, 240, 222);
    c.Drawn.Image = Sheet({500, 360}, paper);
    QPainter painter(&c.Drawn.Image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Pen(QColor(40, 40, 40), 1.2));
    for (int i = 0; i < 12; ++i) {
        QPainterPath contour(QPointF(0, 40 + 28 * i));
        contour.cubicTo(QPointF(150, 10 + 28 * i), QPointF(350, 70 + 28 * i), QPointF(500, 30 + 28 * i));
        painter.drawPath(contour);
    }
    QPainterPath boundary(QPointF(60, 300));
    boundary.cubicTo(QPointF(120, 60), QPointF(330, 340), QPointF(440, 50));
    painter.setPen(Pen(QColor(220, 30, 40), 3));
    painter.drawPath(boundary);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QPointF(170, 188), QStringLiteral("HILL"));
    c.Drawn.Centre = Sampled(boundary);
    c.From = c.Drawn.Centre[20];
    c.To = c.Drawn.Centre[c.Drawn.Centre.size() - 20];
    c.Width = 3;
    return c;
}

Case Speckled()
{
    Case c = Curve(3, false);
    Speckle(c.Drawn.Image, c.Drawn.Centre, 3.5, 2500, 7);
    Ragged(c.Drawn.Image, c.Drawn.Centre, 3, qRgb(0, 0, 0), qRgb(255, 255, 255), 11);
    return c;
}

Case Build(const QString &name)
{
    const QStringList words = name.split(' ');
    if (words[0] == "straight")
        return Straight(words[1].toDouble(), words[2].toDouble(), words[3] == "smooth");
    if (words[0] == "curve")
        return Curve(words[1].toDouble(), words[2] == "smooth");
    if (words[0] == "crossing")
        return Crossing(words[1].toDouble(), words[2].toDouble(), words[3].toDouble());
    if (words[0] == "fork")
        return Fork(words[1] == "upper" ? 0 : 1);
    if (name == "dropout and lettering")
        return Broken();
    if (name == "dashes beside a solid line")
        return DashedBesideSolid();
    if (name == "red among black")
        return RedAmongBlack();
    if (name == "speckle and ragged edges")
        return Speckled();
    if (name == "speck beside a line") {
        Case c = Straight(0, 2, true);
        QPainter painter(&c.Drawn.Image);
        painter.fillRect(QRectF(150, 194, 2, 2), Qt::black);
        return c;
    }
    if (words[0] == "corner") {
        // A boundary turning through `degrees` at (250.5, 300.5).
        const double turn = words[1].toDouble() * Pi / 180;
        const QPointF corner(250.5, 300.5);
        const QPointF out(std::cos(-turn) * 180, std::sin(-turn) * 180);
        return Line({480, 480}, {{40.5, 300.5}, corner, corner + out}, words[2].toDouble(), true);
    }
    if (name == "to the picture's edge") {
        Case c = Line({400, 240}, {{30.5, 200.5}, {400, 239.5}}, 3, true);
        c.To = {398.5, 238.5};
        return c;
    }
    if (name == "dash-dot") {
        Case c = Line({420, 240}, {{30.5, 100.5}, {390.5, 140.5}}, 2, true, Qt::black, Qt::DashDotLine);
        c.From = {33, 101};
        c.To = {360, 136}; // the line ends in a dot, and the way ends with the dash before it
        return c;
    }
    qFatal("unknown case");
}

// The journalled points: the first press, then the preview's vertices at the pointer.
struct Traced {
    std::vector<QPoint> Points;
};

// `steps`: how many steps each bringing up of the preview may take, as the window gives them
// a pointer move at a time; 0, all at once.
Traced Trace(const Picture &picture, QPointF from, QPointF to, const FollowSettings &settings = {},
             std::size_t steps = 0)
{
    constexpr int Radius = 6;
    LineFollower follower(picture, settings);
    Traced traced;
    const auto first = follower.Snap(PixelAt(from), Radius);
    if (first)
        follower.UseInk(first->Ink);
    traced.Points.push_back(first ? first->Centre : PixelAt(from));
    follower.StartFrom(traced.Points.front());
    while (!follower.Follow(PixelAt(to), Radius, steps)) {
    }
    for (const QPoint vertex : follower.Vertices())
        traced.Points.push_back(vertex);
    return traced;
}

// What is wrong with the traced points against the true centre, or nothing.
QString Misfit(const std::vector<QPoint> &points, const std::vector<QPointF> &centre, QPointF to)
{
    if (points.size() < 2)
        return QStringLiteral("nothing was followed: %1 point(s)").arg(points.size());
    std::vector<QPointF> drawn;
    for (const QPoint p : points)
        drawn.push_back(Middle(p));
    for (const QPointF p : drawn) {
        const double off = DistanceToPolyline(p, centre);
        if (off > 1.0)
            return QStringLiteral("point (%1, %2) lies %3 pixels from the centre").arg(p.x()).arg(p.y()).arg(off);
    }
    // The path drawn through the points, every half pixel, stays near the centre...
    for (std::size_t i = 0; i + 1 < drawn.size(); ++i) {
        const QPointF a = drawn[i], b = drawn[i + 1];
        const int steps = std::max(1, int(std::hypot(b.x() - a.x(), b.y() - a.y()) * 2));
        for (int s = 0; s <= steps; ++s) {
            const QPointF p = a + (b - a) * (double(s) / steps);
            const double off = DistanceToPolyline(p, centre);
            if (off > 2.0)
                return QStringLiteral("the path passes (%1, %2), %3 pixels off").arg(p.x()).arg(p.y()).arg(off);
        }
    }
    // ...and the centre between the press and the pointer stays near the path: no shortcut.
    std::size_t first = NearestIndex(drawn.front(), centre);
    std::size_t last = NearestIndex(to, centre);
    if (first > last)
        std::swap(first, last);
    for (std::size_t i = first; i <= last; ++i) {
        const double off = DistanceToPolyline(centre[i], drawn);
        if (off > 2.0)
            return QStringLiteral("the path misses the centre at (%1, %2) by %3 pixels")
                .arg(centre[i].x()).arg(centre[i].y()).arg(off);
    }
    const double end = std::hypot(drawn.back().x() - centre[NearestIndex(to, centre)].x(),
                                  drawn.back().y() - centre[NearestIndex(to, centre)].y());
    if (end > 2.0)
        return QStringLiteral("the path ends %1 pixels from the line position nearest the pointer").arg(end);
    const double length = double(last - first) / 4; // the centre is sampled every quarter pixel
    if (double(points.size() - 1) > length / 4 + 1)
        return QStringLiteral("%1 points for %2 pixels of line").arg(points.size()).arg(length);
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Storage)

class TestLineFollower : public QObject {
    Q_OBJECT
private slots:
    void followsTheCentre_data();
    void followsTheCentre();
    void snapsToTheNearestCentre_data();
    void snapsToTheNearestCentre();
    void nothingToFollowAwayFromLines();
    void jumpsGapsUpToTheLongestAllowed_data();
    void jumpsGapsUpToTheLongestAllowed();
    void followsTheSameWayInSlices_data();
    void followsTheSameWayInSlices();
};

void TestLineFollower::followsTheCentre_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<Storage>("storage");
    const std::vector<std::pair<const char *, Storage>> storages{
        {"1-bit", Storage::OneBit}, {"grey", Storage::Grey}, {"colour", Storage::Colour}, {"JPEG", Storage::Jpeg}};
    QStringList scenes;
    for (const char *angle : {"0", "17", "45", "60", "90", "133", "-30"})
        for (const char *width : {"1", "3", "5", "9"})
            scenes << QStringLiteral("straight %1 %2 smooth").arg(angle, width);
    scenes << "straight 10 1 sharp" << "straight 80 2 sharp" << "straight 25 15 smooth";
    scenes << "curve 1 smooth" << "curve 3 sharp" << "curve 7 smooth";
    for (const char *angle : {"30", "45", "60", "90", "120"})
        scenes << QStringLiteral("crossing %1 2 2").arg(angle);
    scenes << "crossing 90 2 6" << "crossing 60 5 1" << "crossing 75 1 3" << "crossing 100 4 4" << "crossing 50 2 8";
    scenes << "fork upper" << "fork lower" << "dropout and lettering" << "dashes beside a solid line" << "dash-dot"
           << "speckle and ragged edges" << "red among black" << "to the picture's edge" << "corner 90 2"
           << "corner 90 7" << "corner 45 3" << "corner 120 2";
    for (const QString &scene : scenes) {
        for (const auto &[name, storage] : storages) {
            // Colour cases are colour: a two-colour or grey copy of a red line is another line.
            if (scene == "red among black" && (storage == Storage::OneBit || storage == Storage::Grey))
                continue;
            QTest::newRow(qPrintable(scene + ", " + name)) << scene << storage;
        }
    }
}

void TestLineFollower::followsTheCentre()
{
    QFETCH(QString, scene);
    QFETCH(Storage, storage);
    const Case c = Build(scene);
    const Picture picture = Stored(c.Drawn.Image, storage);
    const Traced traced = Trace(picture, c.From, c.To);
    const QString misfit = Misfit(traced.Points, c.Drawn.Centre, c.To);
    QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
}

void TestLineFollower::snapsToTheNearestCentre_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QPointF>("press");
    QTest::newRow("on a thin line") << "straight 17 1 smooth" << QPointF(200, 200);
    QTest::newRow("beside a thick line") << "straight 60 9 smooth" << QPointF(207, 197);
    QTest::newRow("on the edge of a 15-pixel line") << "straight 25 15 smooth" << QPointF(197, 207);
    QTest::newRow("next to a red line") << "red among black" << QPointF(0, 0);
    QTest::newRow("a speck nearer than the line") << "speck beside a line" << QPointF(150.5, 192.5);
}

// A press on or next to a line lands on its centre, within a pixel.
void TestLineFollower::snapsToTheNearestCentre()
{
    QFETCH(QString, scene);
    QFETCH(QPointF, press);
    const Case c = Build(scene);
    if (press.isNull())
        press = c.From + QPointF(2, 2);
    const Picture picture = Stored(c.Drawn.Image, Storage::Colour);
    LineFollower follower(picture);
    const auto snapped = follower.Snap(PixelAt(press), 10);
    QVERIFY(snapped);
    const QPointF at = Middle(snapped->Centre);
    const QString where = QStringLiteral("(%1, %2)").arg(at.x()).arg(at.y());
    QVERIFY2(DistanceToPolyline(at, c.Drawn.Centre) <= 1.0, qPrintable(where + " is off the centre"));
    // Across from the press, not wandered along the line: the pixel may lie a little along it,
    // whichever's middle is nearest the centre.
    const QPointF across = c.Drawn.Centre[NearestIndex(press, c.Drawn.Centre)];
    QVERIFY2(std::hypot(at.x() - across.x(), at.y() - across.y()) <= 2.5, qPrintable(where + " lies along the line"));
}

// Away from any line a press stays where it is and nothing is previewed.
void TestLineFollower::nothingToFollowAwayFromLines()
{
    const Case c = Build("straight 0 1 smooth");
    const Picture picture = Stored(c.Drawn.Image, Storage::OneBit);
    LineFollower follower(picture);
    QVERIFY(!follower.Snap({200, 100}, 6));
    follower.StartFrom({200, 100});
    QVERIFY(!follower.Started());
    follower.Follow({300, 100}, 6);
    QVERIFY(!follower.HasPreview());
}

void TestLineFollower::jumpsGapsUpToTheLongestAllowed_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("longest");
    QTest::addColumn<bool>("jumped");
    QTest::newRow("a 4-pixel dropout") << 4 << 12 << true;
    QTest::newRow("a 12-pixel gap, as long as allowed") << 12 << 12 << true;
    QTest::newRow("an 18-pixel gap, longer") << 18 << 12 << false;
    QTest::newRow("the same, allowed 20 pixels") << 18 << 20 << true;
}

// Across a gap in the line to the pointer beyond it only when the gap is no longer than allowed.
void TestLineFollower::jumpsGapsUpToTheLongestAllowed()
{
    QFETCH(int, gap);
    QFETCH(int, longest);
    QFETCH(bool, jumped);
    Case c = Line({400, 200}, {{30.3, 100.6}, {370.3, 110.6}}, 2, true);
    QPainter painter(&c.Drawn.Image);
    painter.fillRect(QRectF(200, 80, gap, 40), Qt::white);
    painter.end();
    const Picture picture = Stored(c.Drawn.Image, Storage::Grey);
    FollowSettings settings;
    settings.MaximumGap = longest;
    const Traced traced = Trace(picture, c.From + QPointF(10, 0.5), c.To - QPointF(10, 0.5), settings);
    if (!jumped) {
        QCOMPARE(traced.Points.size(), std::size_t(1)); // no way to the pointer: nothing previewed
        return;
    }
    const QString misfit = Misfit(traced.Points, c.Drawn.Centre, c.To - QPointF(10, 0.5));
    QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
}

void TestLineFollower::followsTheSameWayInSlices_data()
{
    QTest::addColumn<QString>("scene");
    QTest::newRow("a curve") << "curve 3 sharp";
    QTest::newRow("a crossing") << "crossing 60 2 2";
    QTest::newRow("a fork's branch") << "fork lower";
    QTest::newRow("dashes") << "dashes beside a solid line";
}

// A preview brought up a few steps at a time, as pointer moves give it time, journals what one
// brought up at once does.
void TestLineFollower::followsTheSameWayInSlices()
{
    QFETCH(QString, scene);
    const Case c = Build(scene);
    const Picture picture = Stored(c.Drawn.Image, Storage::Colour);
    const Traced atOnce = Trace(picture, c.From, c.To);
    QVERIFY(atOnce.Points.size() >= 2);
    QCOMPARE(Trace(picture, c.From, c.To, {}, 7).Points, atOnce.Points);
}

QTEST_MAIN(TestLineFollower)
#include "tst_linefollower.moc"
