// A journal whose points lie far outside the picture, up to the ends of the int range (a
// damaged journal holds such records): Undo and Close Polygon work through them without
// overflow, keep the journal's records exact, and draw only what shows inside the picture.

#include "app/DigitizerContext.h"
#include "digitizing/DigitizingCommands.h"
#include "support/FarPointPicture.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"

#include <QTemporaryDir>
#include <QtTest>

#include <vector>

using namespace FarPointPicture;

namespace {

const QRgb Red = qRgb(255, 0, 0);
const QRgb Yellow = qRgb(255, 255, 0);

JournalRecord Record(int startFlag, int x, int y, double mapX = 0, double mapY = 0)
{
    JournalRecord record;
    record.StartFlag = static_cast<std::uint8_t>(startFlag);
    record.PixelX = x;
    record.PixelY = y;
    record.MapX = mapX;
    record.MapY = mapY;
    return record;
}

// A calibrated document digitizing, whose journal holds `records`.
struct Document {
    QTemporaryDir Folder;
    DigitizerState State;
    RecordingView View;
    ScriptedPrompts Prompts;
    MapPicture Picture;
    DigitizerContext Ctx{State, View, Prompts, Picture, {}, {}};

    Document(const std::vector<JournalRecord> &records, std::uint8_t penSize)
    {
        if (!LoadBlank(Picture, Folder.filePath("map.bmp")))
            qFatal("cannot write the test bitmap");
        ResetDocument(State, View);
        State.PenSize = penSize;
        State.Calibrated = true;
        State.WorkDir = Folder.path().toStdString() + "/";
        State.JournalFile.CreateJournal(State.WorkDir);
        for (const JournalRecord &record : records)
            State.JournalFile.AppendPoint(record);
        State.Document.Adopt(State.WorkDir, SegmentDocument::FromJournal(records));
        Points1Click(Ctx);
    }

    std::vector<JournalRecord> Records()
    {
        std::vector<JournalRecord> records(static_cast<std::size_t>(State.JournalFile.CountPoints()));
        State.JournalFile.SeekPoint(0);
        for (JournalRecord &record : records)
            State.JournalFile.ReadPoint(record);
        return records;
    }

    Pixels DrawnIn(QRgb colour) const { return FarPointPicture::DrawnIn(Picture, colour); }
};

} // namespace

class TestFarPoints : public QObject {
    Q_OBJECT
private slots:
    void undoFarStartMarker_data();
    void undoFarStartMarker();
    void closeToAFarSegmentStart();
};

void TestFarPoints::undoFarStartMarker_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("penSize");
    QTest::newRow("right and top ends, widest pen") << Max << Min << 255;
    QTest::newRow("left and bottom ends, widest pen") << Min << Max << 255;
    QTest::newRow("left end, narrowest pen") << Min << 10 << 0;
}

// Undo of a segment's first point draws its start marker in yellow, about a point the marker
// cannot reach the picture from.
void TestFarPoints::undoFarStartMarker()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, penSize);
    Document document({Record(1, x, y)}, static_cast<std::uint8_t>(penSize));
    document.State.SegmentStart = false;

    Undo1Click(document.Ctx);

    QCOMPARE(document.State.JournalFile.CountPoints(), 0);
    QVERIFY(document.State.SegmentStart);
    QCOMPARE(document.DrawnIn(Yellow), Pixels());
    QCOMPARE(document.Picture.Canvas().PenPosition(), QPoint(x, y));
}

// Undo steps back into a segment that starts far off; Close Polygon then appends that start
// point exactly and draws the closing line as far as it shows: the diagonal from the last point.
void TestFarPoints::closeToAFarSegmentStart()
{
    Document document({Record(1, Min, Max, -1.5e300, 7.25), Record(0, 5, 5), Record(0, 6, 6)}, 1);
    document.State.SegmentStart = true;

    Undo1Click(document.Ctx);
    ClosePolygon1Click(document.Ctx);

    const std::vector<JournalRecord> records = document.Records();
    QCOMPARE(records.size(), std::size_t(3));
    QCOMPARE(records.back(), Record(0, Min, Max, -1.5e300, 7.25));
    QVERIFY(document.State.SegmentStart);

    QCOMPARE(document.DrawnIn(Yellow), (Pixels{{6, 6}})); // Undo's line back to (5, 5)
    Pixels closing;
    for (int k = 0; k <= 5; ++k)
        closing.insert({5 - k, 5 + k});
    QCOMPARE(document.DrawnIn(Red), closing);
}

QTEST_GUILESS_MAIN(TestFarPoints)
#include "tst_farpoints.moc"
