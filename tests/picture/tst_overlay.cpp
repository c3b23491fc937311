// Drawing on a scan kept at its own depth: the overlay over 1-bit, 8-bit and 24-bit pictures
// shows, painted and read back, exactly what drawing into a 32-bit copy of the scan shows,
// across tile edges and the picture's edges, and it costs nothing where nothing is drawn.

#include "picture/PictureImage.h"
#include "view/MapPicture.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QRgb Red = qRgb(255, 0, 0);
const QRgb Yellow = qRgb(255, 255, 0);

// A noisy scan of the given Qt format, saved as a bitmap of that depth.
QString WriteScan(const QTemporaryDir &folder, QImage::Format format, QSize size)
{
    QImage scan(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            scan.setPixel(x, y, qRgb(random.bounded(256), (x * 7) % 256, (y * 5) % 256));
    if (format == QImage::Format_Mono || format == QImage::Format_Indexed8)
        scan = scan.convertToFormat(format, Qt::ThresholdDither);
    else
        scan = scan.convertToFormat(format);
    const QString path = folder.filePath(QString("scan-%1.bmp").arg(int(format)));
    scan.save(path, "BMP");
    return path;
}

// One step of a drawing: a pen, then a move and a line, or a rectangle.
struct Step {
    QRgb Colour;
    int Width;
    QRect Rectangle; // a rectangle when valid, else a line from `From` to `To`
    QPoint From;
    QPoint To;
};

// The steps drawn through the program's drawing surface.
void DrawOnMap(MapPicture &picture, const std::vector<Step> &steps)
{
    DrawingSurface &canvas = picture.Canvas();
    for (const Step &step : steps) {
        canvas.SetPenColor(step.Colour);
        canvas.SetPenWidth(step.Width);
        if (step.Rectangle.isValid()) {
            canvas.Rectangle(step.Rectangle.left(), step.Rectangle.top(),
                             step.Rectangle.right() + 1, step.Rectangle.bottom() + 1);
        } else {
            canvas.MoveTo(step.From.x(), step.From.y());
            canvas.LineTo(step.To.x(), step.To.y());
        }
    }
}

// What the whole picture looks like painted by the view, every pixel.
QImage Painted(const MapPicture &picture)
{
    QImage shown(picture.Width(), picture.Height(), QImage::Format_RGB32);
    shown.fill(Qt::black);
    QPainter painter(&shown);
    // In pieces, as exposures come, so that partial tiles are painted too.
    for (int y = 0; y < shown.height(); y += 97)
        for (int x = 0; x < shown.width(); x += 131)
            picture.Paint(painter, QRect(x, y, 131, 97));
    return shown;
}

QString FirstDifference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return "sizes differ";
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if ((actual.pixel(x, y) | 0xff000000u) != (expected.pixel(x, y) | 0xff000000u))
                return QString("(%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y) & 0xffffff, 6, 16, QChar('0'))
                    .arg(expected.pixel(x, y) & 0xffffff, 6, 16, QChar('0'));
    return {};
}

} // namespace

class TestOverlay : public QObject {
    Q_OBJECT
private slots:
    void drawingShowsAsIfDrawnIntoTheScan_data();
    void drawingShowsAsIfDrawnIntoTheScan();
    void wideLinesMatchOnePainterOverTileEdges_data();
    void wideLinesMatchOnePainterOverTileEdges();
    void tilesOnlyWhereSomethingIsDrawn();

private:
    QTemporaryDir folder_;
};

void TestOverlay::drawingShowsAsIfDrawnIntoTheScan_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("1-bit") << int(QImage::Format_Mono);
    QTest::newRow("8-bit palette") << int(QImage::Format_Indexed8);
    QTest::newRow("24-bit") << int(QImage::Format_RGB888);
}

// Markers, one-pixel and wide lines, Undo's yellow over red, at tile corners and past the
// picture's edges: the painted view and Pixel() both show the scan with the drawing on it.
void TestOverlay::drawingShowsAsIfDrawnIntoTheScan()
{
    QFETCH(int, format);
    MapPicture picture;
    picture.Load(WriteScan(folder_, QImage::Format(format), QSize(300, 270)).toStdString());
    const QImage scan = PictureToImage(picture.Scan());

    const std::vector<Step> steps = {
        {Red, 1, QRect(123, 123, 9, 9), {}, {}},          // a marker across a tile corner
        {Red, 3, QRect(-3, 260, 7, 7), {}, {}},           // a wide marker cut by two edges
        {Red, 1, {}, {5, 5}, {290, 265}},                 // a one-pixel diagonal
        {Red, 5, {}, {10, 128}, {299, 128}},              // wide, along a tile edge
        {Red, 4, {}, {250, -20}, {320, 200}},             // wide, leaving the picture
        {Yellow, 5, {}, {10, 128}, {299, 128}},           // Undo covers the red line
        {Yellow, 1, QRect(123, 123, 9, 9), {}, {}},
    };
    DrawOnMap(picture, steps);

    // The same picture with the drawing copied into it pixel by pixel.
    QImage expected = scan;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (const QRgb drawn = picture.Drawing().At(x, y); drawn != 0)
                expected.setPixel(x, y, drawn);
    QCOMPARE(FirstDifference(Painted(picture), expected), QString());

    QImage read(expected.size(), QImage::Format_RGB32);
    for (int y = 0; y < read.height(); ++y)
        for (int x = 0; x < read.width(); ++x)
            read.setPixel(x, y, picture.Pixel(x, y));
    QCOMPARE(FirstDifference(read, expected), QString());
    QCOMPARE(picture.Pixel(127, 123), Yellow);
    QCOMPARE(picture.Pixel(150, 128), Yellow);
    QCOMPARE(picture.Pixel(3, 262), Red);   // the wide marker's right side
    QCOMPARE(picture.Pixel(0, 263), qRgb(255, 255, 255)); // and its white inside
}

void TestOverlay::wideLinesMatchOnePainterOverTileEdges_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("2, diagonal through tile corners") << 2 << QPoint(0, 0) << QPoint(299, 269);
    QTest::newRow("3, shallow across three tiles") << 3 << QPoint(-10, 120) << QPoint(310, 140);
    QTest::newRow("4, steep along a tile edge") << 4 << QPoint(128, 0) << QPoint(127, 269);
    QTest::newRow("7, short at a tile corner") << 7 << QPoint(126, 126) << QPoint(130, 129);
    QTest::newRow("6, a single point") << 6 << QPoint(256, 256) << QPoint(256, 256);
    QTest::newRow("5, outside but reaching in") << 5 << QPoint(-2, -50) << QPoint(-2, 300);
}

// A wide line drawn tile by tile leaves exactly the pixels one painter leaves on the whole
// 32-bit picture.
void TestOverlay::wideLinesMatchOnePainterOverTileEdges()
{
    QFETCH(int, width);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    MapPicture picture;
    picture.Load(WriteScan(folder_, QImage::Format_RGB888, QSize(300, 270)).toStdString());
    QImage expected = PictureToImage(picture.Scan());

    DrawOnMap(picture, {{Red, width, {}, from, to}});
    QPainter painter(&expected);
    QPen pen{QColor(Red)};
    pen.setWidth(width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawLine(from, to);
    painter.end();

    QCOMPARE(FirstDifference(Painted(picture), expected), QString());
}

// Nothing drawn, nothing held; a long wide diagonal holds only the tiles along it.
void TestOverlay::tilesOnlyWhereSomethingIsDrawn()
{
    const int side = 40 * Overlay::TileSize;
    Overlay overlay;
    overlay.Reset(side, side);
    DrawingSurface canvas(overlay);
    QCOMPARE(overlay.TileCount(), std::size_t(0));
    QCOMPARE(overlay.ByteSize(), std::size_t(0));

    canvas.SetPenColor(Red);
    canvas.SetPenWidth(9);
    canvas.MoveTo(0, 0);
    canvas.LineTo(side - 1, side - 1);
    // A diagonal meets its own tile and the two beside it at each step: about 3 per tile row,
    // against 1600 in its bounding box.
    QVERIFY2(overlay.TileCount() <= 3 * 40 + 2, qPrintable(QString::number(overlay.TileCount())));
    QCOMPARE(overlay.At(side / 2, side / 2), Red);
    QCOMPARE(overlay.At(side / 2, side / 2 + 200), QRgb(0));
}

QTEST_MAIN(TestOverlay)
#include "tst_overlay.moc"
