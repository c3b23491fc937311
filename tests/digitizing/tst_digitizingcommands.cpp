// New Segment, a digitizing press, Close Polygon and Undo on a calibrated picture: the
// journal they leave on disk, the flags, the menus, what stands after a failed journal
// operation, and the pixels drawn in red and yellow.

#include "app/DigitizerContext.h"
#include "calibration/CalibrationModel.h"
#include "digitizing/DigitizingCommands.h"
#include "digitizing/DocumentCommands.h"
#include "digitizing/DocumentDrawing.h"
#include "errors/Errors.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"

#include <QFile>
#include <QImage>
#include <QPoint>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/TestPrinters.h"

namespace {

const QRgb Background = qRgb(40, 90, 160);
const QRgb White = qRgb(255, 255, 255);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Yellow = qRgb(255, 255, 0);

const std::string NoError = "(no error raised)";

std::string ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const DigitizerError &error) {
        return error.what();
    }
    return NoError;
}

QString ColourName(QRgb colour)
{
    switch (colour) {
    case qRgb(40, 90, 160): return "background";
    case qRgb(255, 255, 255): return "white";
    case qRgb(255, 0, 0): return "red";
    case qRgb(255, 255, 0): return "yellow";
    default: return QString::number(colour & 0xffffff, 16);
    }
}

// A calibrated picture with an open journal, as after Open and an accepted calibration.
class Desk {
public:
    QTemporaryDir Folder;
    DigitizerState State;
    RecordingView View;
    ScriptedPrompts Prompts;
    MapPicture Picture;
    DigitizerContext Ctx{State, View, Prompts, Picture, {}, {}};

    explicit Desk(std::uint8_t penSize = 1, int width = 160, int height = 120)
    {
        State.PenSize = penSize;
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Background);
        const QString path = Folder.filePath("map.bmp");
        if (!image.save(path, "BMP"))
            qFatal("cannot write the test bitmap");
        Picture.Load(path.toStdString());
        ResetDocument(State, View);
        State.WorkDir = Folder.path().toStdString() + "/";
        State.JournalFile.CreateJournal(State.WorkDir);
        State.Document.Start(State.WorkDir);
        Calibrate(0);
    }

    // A rectangle square to the picture; each variant types other map co-ordinates, so a
    // pixel maps elsewhere after a re-calibration.
    void Calibrate(int variant)
    {
        State.SWPixel = {20, 20};
        State.NEPixel = {140, 100};
        State.NWPixel = {20, 100};
        State.SEPixel = {140, 20};
        State.MapSW = {200.0 + 50 * variant, 300.0 - 7 * variant};
        State.MapNE = {216.0 + 50 * variant, 316.0 + 3 * variant};
        State.SWSet = State.NESet = State.NWSet = State.SESet = true;
        if (ComputeCalibration(State) != CalibrationOutcome::Accepted)
            qFatal("the test calibration was refused");
    }

    std::string JournalPath() const { return Folder.path().toStdString() + "/digtemp.$$$"; }

    QByteArray JournalBytes() const
    {
        QFile file(QString::fromStdString(JournalPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    std::vector<JournalRecord> Records() const
    {
        const QByteArray bytes = JournalBytes();
        std::vector<JournalRecord> records;
        for (qsizetype at = 0; at + 25 <= bytes.size(); at += 25)
            records.push_back(JournalRecord::Deserialise(
                reinterpret_cast<const std::uint8_t *>(bytes.constData() + at)));
        return records;
    }

    // "flag:x,y" per record, in file order.
    QString JournalText() const
    {
        QStringList parts;
        for (const JournalRecord &record : Records())
            parts << QString("%1:%2,%3").arg(record.StartFlag).arg(record.PixelX).arg(record.PixelY);
        return parts.join(' ');
    }

    QImage Snapshot() const
    {
        QImage image(Picture.Width(), Picture.Height(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, Picture.Pixel(x, y) | 0xff000000u);
        return image;
    }

    // Detaches the journal file from the program: the records stay on disk under their name,
    // the journal is closed as after a failed Save. Reattach brings it back.
    void CloseJournal()
    {
        const QString path = QString::fromStdString(JournalPath());
        QVERIFY(QFile::rename(path, path + ".aside"));
        QCOMPARE(ErrorOf([&] { State.JournalFile.RewindJournal(); }), std::string("File not found"));
        QVERIFY(QFile::rename(path + ".aside", path));
        QVERIFY(!State.JournalFile.IsOpen());
    }
    void ReopenJournal() { State.JournalFile.RewindJournal(); }

    // Runs a script of commands: N New Segment, C Close Polygon, U Undo, "x,y" a press on the
    // picture (routed as the main window routes it), O the calibration reset that starts a new
    // calibration, R a re-calibration with other map co-ordinates, S what Save does to Saved.
    // Raised errors are collected, as the error box would show them.
    QStringList Run(const QString &script)
    {
        QStringList errors;
        for (const QString &token : script.split(' ', Qt::SkipEmptyParts)) {
            const std::string error = ErrorOf([&] { Step(token); });
            if (error != NoError)
                errors << QString::fromStdString(error);
        }
        return errors;
    }

private:
    void Step(const QString &token)
    {
        if (token == "N") {
            Points1Click(Ctx);
        } else if (token == "C") {
            ClosePolygon1Click(Ctx);
        } else if (token == "U") {
            Undo1Click(Ctx);
        } else if (token == "O") {
            ResetCalibration(State, View);
        } else if (token == "R") {
            ResetCalibration(State, View);
            Calibrate(++variant_);
        } else if (token == "S") {
            State.Saved = true;
        } else {
            const QStringList xy = token.split(',');
            if (xy.size() != 2)
                qFatal("bad script token");
            if (!State.Calibrating && State.Digitizing)
                DigitizingPress(Ctx, xy[0].toInt(), xy[1].toInt());
        }
    }

    int variant_ = 0;
};

using PixelSet = QSet<QPair<int, int>>;

// The pixels of a horizontal, vertical or 45-degree line from a to b, b left out.
PixelSet StraightLine(QPoint a, QPoint b)
{
    PixelSet pixels;
    const int stepX = (b.x() > a.x()) - (b.x() < a.x());
    const int stepY = (b.y() > a.y()) - (b.y() < a.y());
    for (QPoint p = a; p != b; p += QPoint(stepX, stepY))
        pixels.insert({p.x(), p.y()});
    return pixels;
}

// The marker's outline for a pen P wide: the square of 2P + 1 pixels centred on (x - 1, y).
PixelSet MarkerOutline(QPoint at, int p)
{
    PixelSet pixels;
    for (int y = at.y() - p; y <= at.y() + p; ++y)
        for (int x = at.x() - p - 1; x <= at.x() + p - 1; ++x)
            if (y == at.y() - p || y == at.y() + p || x == at.x() - p - 1 || x == at.x() + p - 1)
                pixels.insert({x, y});
    return pixels;
}

PixelSet MarkerInterior(QPoint at, int p)
{
    PixelSet pixels;
    for (int y = at.y() - p + 1; y < at.y() + p; ++y)
        for (int x = at.x() - p; x < at.x() + p - 1; ++x)
            pixels.insert({x, y});
    return pixels;
}

void Paint(QImage &image, const PixelSet &pixels, QRgb colour)
{
    for (const auto &[x, y] : pixels)
        if (image.rect().contains(x, y))
            image.setPixel(x, y, colour);
}

// Compares two pictures and names the first pixel that differs.
void ComparePictures(const QImage &actual, const QImage &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QString("pixel (%1, %2) is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(ColourName(actual.pixel(x, y)))
                                     .arg(ColourName(expected.pixel(x, y)))));
}

QPoint ParsePoint(const QString &text)
{
    const QStringList xy = text.split(',');
    return QPoint(xy[0].toInt(), xy[1].toInt());
}

} // namespace

class DigitizingCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void commandSequences_data();
    void commandSequences();
    void transferBufferAfterUndo_data();
    void transferBufferAfterUndo();
    void pointsCarryTheirMapPosition();
    void closingCopiesStoredFirstPoint_data();
    void closingCopiesStoredFirstPoint();
    void menusChangedOnlyByPresses();

    void failedPress_data();
    void failedPress();
    void failedClosePolygon();
    void failedUndoChangesNothing();
    void penEndsRedAfterEveryUndo_data();
    void penEndsRedAfterEveryUndo();

    void startMarkerPixels_data();
    void startMarkerPixels();
    void wideStartMarkerPixels_data();
    void wideStartMarkerPixels();
    void straightLinePixels_data();
    void straightLinePixels();
    void yellowLiesOverRed_data();
    void yellowLiesOverRed();
    void closingLineAndPositionAfterUndo();
    void widePenDrawsAndUndoCoversIt();
    void documentDrawnAsTheCommandsDrewIt_data();
    void documentDrawnAsTheCommandsDrewIt();
};

void DigitizingCommandsTest::commandSequences_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<bool>("digitizing");
    QTest::addColumn<bool>("segmentStart");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("messages");

    const QStringList none;
    const QStringList notCalibrated{"Error: Not calibrated"};
    const QStringList notDigitizing{"Error: Not digitizing"};

    QTest::newRow("New Segment uncalibrated") << "O N" << "" << false << true << true << notCalibrated;
    QTest::newRow("New Segment") << "N" << "" << true << true << true << none;
    QTest::newRow("a segment's points")
        << "N 10,20 30,20 30,40" << "1:10,20 0:30,20 0:30,40" << true << false << false << none;
    QTest::newRow("double click is two points")
        << "N 10,20 10,20" << "1:10,20 0:10,20" << true << false << false << none;
    QTest::newRow("New Segment twice, then a press")
        << "N N 10,20" << "1:10,20" << true << false << false << none;
    QTest::newRow("New Segment mid-segment")
        << "N 10,20 30,20 N 50,60" << "1:10,20 0:30,20 1:50,60" << true << false << false << none;
    QTest::newRow("Close Polygon")
        << "N 10,20 30,20 30,40 C" << "1:10,20 0:30,20 0:30,40 0:10,20" << true << true << false << none;
    QTest::newRow("Close Polygon after a single point")
        << "N 10,20 C" << "1:10,20 0:10,20" << true << true << false << none;
    QTest::newRow("Close Polygon twice")
        << "N 10,20 30,20 C C" << "1:10,20 0:30,20 0:10,20" << true << true << false << none;
    QTest::newRow("Close Polygon right after New Segment") << "N C" << "" << true << true << true << none;
    QTest::newRow("Close Polygon before digitizing") << "C" << "" << false << true << true << notDigitizing;
    QTest::newRow("Close Polygon after the calibration reset, points journalled")
        << "N 10,20 30,20 O C" << "1:10,20 0:30,20" << false << false << false << notDigitizing;
    QTest::newRow("Close Polygon after Save keeps Saved")
        << "N 10,20 30,20 S C" << "1:10,20 0:30,20 0:10,20" << true << true << true << none;
    QTest::newRow("points after a closed polygon begin a segment")
        << "N 10,20 30,20 C 50,60 70,60" << "1:10,20 0:30,20 0:10,20 1:50,60 0:70,60" << true << false
        << false << none;

    QTest::newRow("Undo of the closing record reopens the segment")
        << "N 10,20 30,20 C U" << "1:10,20 0:30,20" << true << false << false << none;
    QTest::newRow("... and Close Polygon closes it again")
        << "N 10,20 30,20 C U C" << "1:10,20 0:30,20 0:10,20" << true << true << false << none;
    QTest::newRow("New Segment mid-segment, Undo, press continues the segment")
        << "N 10,20 30,20 30,40 N U 50,60" << "1:10,20 0:30,20 0:50,60" << true << false << false << none;
    QTest::newRow("Undo of a segment's first point")
        << "N 10,20 U" << "" << true << true << false << none;
    QTest::newRow("Undo of a later segment's start record")
        << "N 10,20 30,20 N 50,60 U" << "1:10,20 0:30,20" << true << true << false << none;
    QTest::newRow("Undo after Save clears Saved")
        << "N 10,20 30,20 S U" << "1:10,20" << true << false << false << none;
    QTest::newRow("Undo with an empty journal keeps Saved")
        << "N U" << "" << true << true << true << none;
    QTest::newRow("Undo of every point and once more")
        << "N 10,20 30,20 U U U" << "" << true << true << false << none;
    QTest::newRow("Undo while not digitizing leaves the journal")
        << "N 10,20 30,20 S O U" << "1:10,20 0:30,20" << false << false << true << none;
    QTest::newRow("a press after Undo continues from the new last point")
        << "N 10,20 30,20 30,40 U 50,40" << "1:10,20 0:30,20 0:50,40" << true << false << false << none;

    // Undo back across a start record: Close Polygon closes the segment on screen.
    QTest::newRow("Undo into an earlier segment, then Close Polygon")
        << "N 10,20 30,20 30,40 N 50,60 70,60 U U U C" << "1:10,20 0:30,20 0:10,20" << true << true
        << false << none;
    QTest::newRow("Undo into an earlier, closed segment, then Close Polygon")
        << "N 10,20 30,20 30,40 C N 50,60 U U C" << "1:10,20 0:30,20 0:30,40 0:10,20" << true << true
        << false << none;
    QTest::newRow("re-calibration keeps points; Undo reaches back into them")
        << "N 10,20 30,20 30,40 R N 50,60 U U C" << "1:10,20 0:30,20 0:10,20" << true << true << false
        << none;

    // An earlier segment longer than any single read of the walk back to its start.
    QString script = "N";
    QString journal;
    for (int i = 0; i < 150; ++i) {
        const QString point = QString("%1,%2").arg(5 + i % 100).arg(10 + i / 100);
        script += " " + point;
        journal += (i == 0 ? "1:" : " 0:") + point;
    }
    QTest::newRow("Undo into a long earlier segment, then Close Polygon")
        << script + " N 80,80 U U C" << journal.left(journal.lastIndexOf(' ')) + " 0:5,10" << true
        << true << false << none;
}

void DigitizingCommandsTest::commandSequences()
{
    QFETCH(QString, script);
    QFETCH(QString, journal);
    QFETCH(bool, digitizing);
    QFETCH(bool, segmentStart);
    QFETCH(bool, saved);
    QFETCH(QStringList, messages);

    Desk desk;
    const QStringList errors = desk.Run(script);
    QCOMPARE(errors, QStringList());
    QCOMPARE(desk.JournalText(), journal);
    QCOMPARE(desk.State.Digitizing, digitizing);
    QCOMPARE(desk.State.SegmentStart, segmentStart);
    QCOMPARE(desk.State.Saved, saved);
    QStringList asked;
    for (const std::string &question : desk.Prompts.Log)
        asked << QString::fromStdString(question);
    QCOMPARE(asked, messages);
    // The journal is always left whole, and the next append goes after its last record.
    QCOMPARE(desk.JournalBytes().size() % 25, 0);
}

void DigitizingCommandsTest::transferBufferAfterUndo_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("buffer");
    // A removed start record is not followed by a second read: the buffer keeps it.
    QTest::newRow("start record, nothing before it") << "N 10,20 U" << "1:10,20";
    QTest::newRow("start record after an earlier segment") << "N 10,20 30,20 N 50,60 U" << "1:50,60";
    // A removed continuation: the buffer holds the new last record.
    QTest::newRow("continuation") << "N 10,20 30,20 30,40 U" << "0:30,20";
    QTest::newRow("continuation after New Segment") << "N 10,20 30,20 30,40 N U" << "0:30,20";
    QTest::newRow("continuation into an earlier segment") << "N 10,20 30,20 30,40 N 50,60 U U" << "0:30,20";
    QTest::newRow("closing record") << "N 10,20 30,20 C U" << "0:30,20";
}

void DigitizingCommandsTest::transferBufferAfterUndo()
{
    QFETCH(QString, script);
    QFETCH(QString, buffer);
    Desk desk;
    QCOMPARE(desk.Run(script), QStringList());
    const JournalRecord &record = desk.State.JournalRecord;
    QCOMPARE(QString("%1:%2,%3").arg(record.StartFlag).arg(record.PixelX).arg(record.PixelY), buffer);
}

void DigitizingCommandsTest::pointsCarryTheirMapPosition()
{
    Desk desk;
    QCOMPARE(desk.Run("N 10,20 75,33 150,110"), QStringList());
    const std::vector<JournalRecord> records = desk.Records();
    QCOMPARE(records.size(), std::size_t(3));
    for (const JournalRecord &record : records) {
        double mapX = 0, mapY = 0;
        PixelToMap(desk.State, desk.Picture.Height(), record.PixelX, record.PixelY, mapX, mapY);
        QCOMPARE(record.MapX, mapX);
        QCOMPARE(record.MapY, mapY);
    }
    QCOMPARE(desk.State.CurrentMap.X, records.back().MapX);
    QCOMPARE(desk.State.CurrentMap.Y, records.back().MapY);
    QCOMPARE(desk.State.SegmentFirstPixel, (PixelPosition{10, 20}));
    QCOMPARE(desk.State.SegmentFirstMap.X, records.front().MapX);
    QCOMPARE(desk.State.SegmentFirstMap.Y, records.front().MapY);
    // The transfer buffer holds what was written last.
    QCOMPARE(desk.State.JournalRecord, records.back());
}

void DigitizingCommandsTest::closingCopiesStoredFirstPoint_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("firstRecord");
    QTest::newRow("plain") << "N 10,20 30,20 30,40 C" << 0;
    QTest::newRow("after re-calibration, same segment") << "N 10,20 30,20 R N U 30,40 C" << 0;
    QTest::newRow("after re-calibration, Undo into the earlier segment")
        << "N 10,20 30,20 30,40 R N 50,60 70,60 U U U C" << 0;
    QTest::newRow("second segment") << "N 10,20 30,20 N 50,60 70,60 C" << 2;
    QTest::newRow("second segment after Undo into it")
        << "N 10,20 30,20 N 50,60 70,60 90,60 N 5,5 U U C" << 2;
}

// The closing record copies the first point's record, map values included, never recomputed
// from the calibration in force when the polygon is closed.
void DigitizingCommandsTest::closingCopiesStoredFirstPoint()
{
    QFETCH(QString, script);
    QFETCH(int, firstRecord);
    Desk desk;
    QCOMPARE(desk.Run(script), QStringList());
    const std::vector<JournalRecord> records = desk.Records();
    JournalRecord expected = records.at(firstRecord);
    QVERIFY(expected.StartsSegment());
    expected.StartFlag = 0;
    QCOMPARE(records.back(), expected);
    QCOMPARE(desk.JournalBytes().right(24), desk.JournalBytes().mid(25 * firstRecord + 1, 24));
}

void DigitizingCommandsTest::menusChangedOnlyByPresses()
{
    Desk desk;
    const auto before = desk.View.Enabled;
    QVERIFY(!desk.View.MenuEnabled(MenuItem::SaveAs1));
    QVERIFY(!desk.View.MenuEnabled(MenuItem::Edit2));

    QCOMPARE(desk.Run("N U C"), QStringList());
    QCOMPARE(desk.View.Enabled, before);

    QCOMPARE(desk.Run("10,20"), QStringList());
    auto expected = before;
    expected[MenuItem::SaveAs1] = true;
    expected[MenuItem::Edit2] = true;
    QCOMPARE(desk.View.Enabled, expected);

    // Undoing every point leaves them enabled; Close Polygon and Undo touch no menu.
    QCOMPARE(desk.Run("30,20 C U U U U N"), QStringList());
    QCOMPARE(desk.View.Enabled, expected);
}

void DigitizingCommandsTest::failedPress_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("afterReopening");
    QTest::newRow("a segment's first point") << "N" << "50,60" << "1:50,60";
    QTest::newRow("a continuation") << "N 10,20 30,20" << "50,60" << "1:10,20 0:30,20 0:50,60";
}

// With the journal closed the press stops at the append: Saved, the menus and CurrentMap
// stand, nothing is drawn, and the next press tries the same kind of point again.
void DigitizingCommandsTest::failedPress()
{
    QFETCH(QString, before);
    QFETCH(QString, press);
    QFETCH(QString, afterReopening);
    Desk desk;
    QCOMPARE(desk.Run(before + " S"), QStringList());
    const bool segmentStart = desk.State.SegmentStart;
    const PixelPosition firstPixel = desk.State.SegmentFirstPixel;
    const double firstMapX = desk.State.SegmentFirstMap.X;
    desk.View.SetMenuEnabled(MenuItem::SaveAs1, false);
    desk.View.SetMenuEnabled(MenuItem::Edit2, false);
    desk.CloseJournal();
    const QByteArray bytes = desk.JournalBytes();
    const QImage picture = desk.Snapshot();

    QCOMPARE(desk.Run(press), QStringList{"File access denied"});
    QCOMPARE(desk.State.Saved, false);
    QVERIFY(desk.View.MenuEnabled(MenuItem::SaveAs1));
    QVERIFY(desk.View.MenuEnabled(MenuItem::Edit2));
    const QPoint at = ParsePoint(press);
    double mapX = 0, mapY = 0;
    PixelToMap(desk.State, desk.Picture.Height(), at.x(), at.y(), mapX, mapY);
    QCOMPARE(desk.State.CurrentMap.X, mapX);
    QCOMPARE(desk.State.CurrentMap.Y, mapY);
    QCOMPARE(desk.State.SegmentStart, segmentStart);
    QCOMPARE(desk.State.SegmentFirstPixel, firstPixel);
    QCOMPARE(desk.State.SegmentFirstMap.X, firstMapX);
    QCOMPARE(desk.JournalBytes(), bytes);
    ComparePictures(desk.Snapshot(), picture);

    desk.ReopenJournal();
    QCOMPARE(desk.Run(press), QStringList());
    QCOMPARE(desk.JournalText(), afterReopening);
}

// The closing line is drawn before the append that fails; no record is added and the
// segment stays open.
void DigitizingCommandsTest::failedClosePolygon()
{
    Desk desk;
    QCOMPARE(desk.Run("N 10,20 30,20 30,40"), QStringList());
    desk.CloseJournal();
    const QByteArray bytes = desk.JournalBytes();
    QCOMPARE(desk.Snapshot().pixel(20, 30), Background);

    QCOMPARE(desk.Run("C"), QStringList{"File access denied"});
    QCOMPARE(desk.Snapshot().pixel(20, 30), Red); // on the line from (30, 40) back to (10, 20)
    QCOMPARE(desk.JournalBytes(), bytes);
    QCOMPARE(desk.State.SegmentStart, false);
    QCOMPARE(desk.State.Digitizing, true);
}

void DigitizingCommandsTest::failedUndoChangesNothing()
{
    Desk desk;
    QCOMPARE(desk.Run("N 10,20 30,20 S"), QStringList());
    desk.CloseJournal();
    const QByteArray bytes = desk.JournalBytes();
    const QImage picture = desk.Snapshot();

    QCOMPARE(desk.Run("U"), QStringList{QString::fromStdString(InOutError::MessageFor(InOut::FileNotOpen))});
    QCOMPARE(desk.JournalBytes(), bytes);
    QCOMPARE(desk.State.Saved, true);
    QCOMPARE(desk.State.SegmentStart, false);
    ComparePictures(desk.Snapshot(), picture);
    QCOMPARE(desk.Picture.Canvas().PenColor(), Red);
}

void DigitizingCommandsTest::penEndsRedAfterEveryUndo_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("closed");
    QTest::newRow("not digitizing, never calibrated") << "O U" << false;
    QTest::newRow("not digitizing after the calibration reset") << "N 10,20 O U" << false;
    QTest::newRow("empty journal") << "N U" << false;
    QTest::newRow("start record") << "N 10,20 U" << false;
    QTest::newRow("continuation") << "N 10,20 30,20 U" << false;
    QTest::newRow("journal closed") << "N 10,20 30,20 U" << true;
}

void DigitizingCommandsTest::penEndsRedAfterEveryUndo()
{
    QFETCH(QString, script);
    QFETCH(bool, closed);
    Desk desk;
    const int lastSpace = script.lastIndexOf(' ');
    desk.Run(script.left(lastSpace));
    if (closed)
        desk.CloseJournal();
    desk.Picture.Canvas().SetPenColor(qRgb(1, 2, 3)); // whatever came before
    const QStringList errors = desk.Run(script.mid(lastSpace + 1));
    QCOMPARE(errors.isEmpty(), !closed);
    QCOMPARE(desk.Picture.Canvas().PenColor(), Red);
}

void DigitizingCommandsTest::startMarkerPixels_data()
{
    QTest::addColumn<int>("penSize");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("pen 1") << 1 << QPoint(50, 40);
    QTest::newRow("pen 0 draws one pixel wide") << 0 << QPoint(50, 40);
    QTest::newRow("pen 1 at the top left corner") << 1 << QPoint(0, 0);
    QTest::newRow("pen 1 at the bottom right corner") << 1 << QPoint(159, 119);
}

// With a one-pixel pen the marker is exactly the outline of a square of 2P + 1 pixels
// centred on (X - 1, Y), filled white; Undo outlines the same square in yellow.
void DigitizingCommandsTest::startMarkerPixels()
{
    QFETCH(int, penSize);
    QFETCH(QPoint, at);
    Desk desk(static_cast<std::uint8_t>(penSize));
    QImage expected = desk.Snapshot();
    Paint(expected, MarkerInterior(at, penSize), White);
    Paint(expected, MarkerOutline(at, penSize), Red);

    QCOMPARE(desk.Run(QString("N %1,%2").arg(at.x()).arg(at.y())), QStringList());
    ComparePictures(desk.Snapshot(), expected);
    QCOMPARE(desk.Picture.Canvas().PenPosition(), at);

    Paint(expected, MarkerOutline(at, penSize), Yellow);
    QCOMPARE(desk.Run("U"), QStringList());
    ComparePictures(desk.Snapshot(), expected);
}

void DigitizingCommandsTest::wideStartMarkerPixels_data()
{
    QTest::addColumn<int>("penSize");
    QTest::addColumn<QStringList>("art");
    // The 11 x 11 pixels centred on column X - 1, row Y: r red, w white, . untouched. The
    // outline of 2P + 1 pixels lies in the middle of the pen; an even pen's extra pixel is
    // outside, so every marker is symmetric about its centre.
    QTest::newRow("P = 1") << 1
                           << QStringList{"...........", "...........", "...........", "...........",
                                          "....rrr....", "....rwr....", "....rrr....", "...........",
                                          "...........", "...........", "..........."};
    QTest::newRow("P = 2") << 2
                           << QStringList{"...........", "...........", "..rrrrrrr..", "..rrrrrrr..",
                                          "..rrwwwrr..", "..rrwwwrr..", "..rrwwwrr..", "..rrrrrrr..",
                                          "..rrrrrrr..", "...........", "..........."};
    QTest::newRow("P = 3") << 3
                           << QStringList{"...........", ".rrrrrrrrr.", ".rrrrrrrrr.", ".rrrrrrrrr.",
                                          ".rrrwwwrrr.", ".rrrwwwrrr.", ".rrrwwwrrr.", ".rrrrrrrrr.",
                                          ".rrrrrrrrr.", ".rrrrrrrrr.", "..........."};
}

// The start marker's exact pixels for narrow pens, and Undo's yellow over exactly its red.
void DigitizingCommandsTest::wideStartMarkerPixels()
{
    QFETCH(int, penSize);
    QFETCH(QStringList, art);
    const QPoint at(60, 50);
    const QPoint corner = at - QPoint(1, 0) - QPoint(5, 5);
    Desk desk(static_cast<std::uint8_t>(penSize));
    QImage expected = desk.Snapshot();
    for (int row = 0; row < art.size(); ++row)
        for (int column = 0; column < art[row].size(); ++column)
            if (art[row][column] != '.')
                expected.setPixel(corner + QPoint(column, row), art[row][column] == 'r' ? Red : White);

    QCOMPARE(desk.Run(QString("N %1,%2").arg(at.x()).arg(at.y())), QStringList());
    ComparePictures(desk.Snapshot(), expected);

    for (int row = 0; row < art.size(); ++row)
        for (int column = 0; column < art[row].size(); ++column)
            if (art[row][column] == 'r')
                expected.setPixel(corner + QPoint(column, row), Yellow);
    QCOMPARE(desk.Run("U"), QStringList());
    ComparePictures(desk.Snapshot(), expected);
}

void DigitizingCommandsTest::straightLinePixels_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("right") << QPoint(30, 50) << QPoint(90, 50);
    QTest::newRow("left") << QPoint(90, 50) << QPoint(30, 50);
    QTest::newRow("down") << QPoint(60, 10) << QPoint(60, 100);
    QTest::newRow("up") << QPoint(60, 100) << QPoint(60, 10);
    QTest::newRow("down right") << QPoint(20, 20) << QPoint(80, 80);
    QTest::newRow("up left") << QPoint(80, 80) << QPoint(20, 20);
    QTest::newRow("up right") << QPoint(20, 90) << QPoint(90, 20);
    QTest::newRow("one pixel") << QPoint(40, 40) << QPoint(41, 40);
}

// A one-pixel pen: the red line leaves out its end point; Undo's yellow line goes back the
// other way, so it leaves out the new last point and covers the removed one.
void DigitizingCommandsTest::straightLinePixels()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    Desk desk(1);
    QImage expected = desk.Snapshot();
    Paint(expected, MarkerInterior(from, 1), White);
    Paint(expected, MarkerOutline(from, 1), Red);
    Paint(expected, StraightLine(from, to), Red);

    const QString press = QString("N %1,%2 %3,%4").arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y());
    QCOMPARE(desk.Run(press), QStringList());
    ComparePictures(desk.Snapshot(), expected);

    Paint(expected, StraightLine(to, from), Yellow);
    QCOMPARE(desk.Run("U"), QStringList());
    ComparePictures(desk.Snapshot(), expected);
    QCOMPARE(desk.Picture.Canvas().PenPosition(), from);
}

void DigitizingCommandsTest::yellowLiesOverRed_data()
{
    QTest::addColumn<int>("penSize");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("shallow") << 1 << QPoint(40, 40) << QPoint(77, 52);
    QTest::newRow("steep") << 1 << QPoint(40, 40) << QPoint(45, 90);
    QTest::newRow("shallow, backwards") << 1 << QPoint(80, 60) << QPoint(23, 41);
    QTest::newRow("steep, backwards") << 1 << QPoint(80, 60) << QPoint(81, 20);
    QTest::newRow("pen 0") << 0 << QPoint(10, 100) << QPoint(150, 7);
}

// Any slope: Undo turns every pixel the red line drew yellow (but the new last point),
// adds the removed point, and draws yellow nowhere else.
void DigitizingCommandsTest::yellowLiesOverRed()
{
    QFETCH(int, penSize);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    Desk desk(static_cast<std::uint8_t>(penSize));
    QCOMPARE(desk.Run(QString("N %1,%2").arg(from.x()).arg(from.y())), QStringList());
    const QImage beforeLine = desk.Snapshot();
    QCOMPARE(desk.Run(QString("%1,%2").arg(to.x()).arg(to.y())), QStringList());
    const QImage withLine = desk.Snapshot();
    QCOMPARE(desk.Run("U"), QStringList());
    const QImage undone = desk.Snapshot();

    int drawn = 0;
    for (int y = 0; y < undone.height(); ++y) {
        for (int x = 0; x < undone.width(); ++x) {
            const QPoint p(x, y);
            const bool lineDrew = withLine.pixel(x, y) != beforeLine.pixel(x, y);
            if (lineDrew) {
                ++drawn;
                QCOMPARE(withLine.pixel(x, y), Red);
                if (p != from)
                    QCOMPARE(undone.pixel(x, y), Yellow);
            }
            if (undone.pixel(x, y) != withLine.pixel(x, y)) {
                QVERIFY2(withLine.pixel(x, y) == Red || p == to,
                         qPrintable(QString("yellow at (%1, %2) over %3")
                                        .arg(x)
                                        .arg(y)
                                        .arg(ColourName(withLine.pixel(x, y)))));
                QCOMPARE(undone.pixel(x, y), Yellow);
            }
        }
    }
    QVERIFY(drawn >= std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) - 3);
    QCOMPARE(undone.pixel(to.x(), to.y()), Yellow);
}

// Close Polygon draws the closing line; after Undo the current position is on the new last
// point, so the next press's red line starts there.
void DigitizingCommandsTest::closingLineAndPositionAfterUndo()
{
    Desk desk(1);
    QCOMPARE(desk.Run("N 20,20 80,20 80,80"), QStringList());
    QCOMPARE(desk.Snapshot().pixel(50, 50), Background);
    QCOMPARE(desk.Run("C"), QStringList());
    QCOMPARE(desk.Snapshot().pixel(50, 50), Red); // on the diagonal back to (20, 20)
    QCOMPARE(desk.Picture.Canvas().PenPosition(), QPoint(20, 20));

    QCOMPARE(desk.Run("U"), QStringList());
    QCOMPARE(desk.Snapshot().pixel(50, 50), Yellow);
    QCOMPARE(desk.Picture.Canvas().PenPosition(), QPoint(80, 80));
    QCOMPARE(desk.Run("U"), QStringList());
    QCOMPARE(desk.Picture.Canvas().PenPosition(), QPoint(80, 20));

    QCOMPARE(desk.Run("80,100"), QStringList());
    QCOMPARE(desk.Snapshot().pixel(80, 90), Red); // from (80, 20), over the yellow
    QCOMPARE(desk.Snapshot().pixel(80, 50), Red);
}

// Wider pens draw wider lines and markers; Undo's yellow covers the red line and marker.
void DigitizingCommandsTest::widePenDrawsAndUndoCoversIt()
{
    Desk desk(5);
    QCOMPARE(desk.Run("N 40,60 110,60"), QStringList());
    const QImage drawn = desk.Snapshot();
    QCOMPARE(desk.Picture.Canvas().PenWidth(), 5);
    for (int row = 58; row <= 62; ++row)
        QCOMPARE(drawn.pixel(75, row), Red);
    QCOMPARE(drawn.pixel(75, 66), Background);
    QCOMPARE(drawn.pixel(37, 58), White);  // inside the marker, clear of its outline and the line
    QCOMPARE(drawn.pixel(34, 60), Red);    // its left edge, X - P - 1
    QCOMPARE(drawn.pixel(32, 60), Red);    // the wide pen reaches outside it
    QCOMPARE(drawn.pixel(39, 53), Red);    // around its top edge, Y - P

    QCOMPARE(desk.Run("U"), QStringList());
    const QImage lineUndone = desk.Snapshot();
    for (int y = 50; y <= 70; ++y)
        for (int x = 50; x <= 100; ++x)
            QVERIFY2(lineUndone.pixel(x, y) != Red, qPrintable(QString("red left at (%1, %2)").arg(x).arg(y)));
    for (int row = 58; row <= 62; ++row)
        QCOMPARE(lineUndone.pixel(75, row), Yellow);

    QCOMPARE(desk.Run("U"), QStringList());
    const QImage markerUndone = desk.Snapshot();
    QCOMPARE(markerUndone.pixel(34, 60), Yellow);
    QCOMPARE(markerUndone.pixel(39, 53), Yellow);
    for (int y = 0; y < markerUndone.height(); ++y)
        for (int x = 0; x < 48; ++x)
            QVERIFY2(markerUndone.pixel(x, y) != Red, qPrintable(QString("red left at (%1, %2)").arg(x).arg(y)));
}

void DigitizingCommandsTest::documentDrawnAsTheCommandsDrewIt_data()
{
    QTest::addColumn<int>("penSize");
    QTest::newRow("narrowest pen") << 0;
    QTest::newRow("pen of 2") << 2;
    QTest::newRow("pen of 5") << 5;
}

// The segments drawn afresh from the document, over the whole picture or only where an edit
// reached, are the very pixels the commands drew: an edit and its Undo leave no trace, and the
// lines the edit took away are gone while it stands.
void DigitizingCommandsTest::documentDrawnAsTheCommandsDrewIt()
{
    QFETCH(int, penSize);
    Desk desk(static_cast<std::uint8_t>(penSize), 600, 400);
    // Lines across the 128-pixel tiles of the overlay, a start marker on a tile's edge.
    QCOMPARE(desk.Run("N 10,20 300,40 290,300 C N 500,380 130,128 140,10 N 256,200 257,390"), QStringList());
    const QImage drawn = desk.Snapshot();

    DocumentDamage everything;
    everything.Box.Add({0, 0, 0, 0});
    everything.Box.Add({599, 399, 0, 0});
    RedrawDocumentArea(desk.Picture, desk.State.Document.Document(), desk.State.PenSize, everything);
    QCOMPARE(desk.Snapshot(), drawn);

    Edit move;
    move.Kind = EditKind::MoveVertex;
    move.Segment = 0;
    move.Index = 1;
    move.Position = {420, 60, 0, 0};
    ApplyDocumentEdits(desk.Ctx, {move});
    const QImage moved = desk.Snapshot();
    QCOMPARE(moved.pixel(155, 30), Background); // on the line to the old place, now gone
    QCOMPARE(moved.pixel(215, 40), Red);        // on the line to the new place
    UndoDocumentStep(desk.Ctx);
    QCOMPARE(desk.Snapshot(), drawn);
}

QTEST_GUILESS_MAIN(DigitizingCommandsTest)
#include "tst_digitizingcommands.moc"
