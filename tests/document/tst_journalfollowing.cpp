// The document and the point journal the digitizing commands write: New Segment, presses, Close
// Polygon, Undo and re-calibrations run through the real commands on a calibrated picture. After
// every command the journal read into a document and written back is the journal byte for byte,
// and the document the commands keep beside it (with its edit log) writes the same journal.

#include "DocumentTesting.h"
#include "app/DigitizerContext.h"
#include "calibration/CalibrationModel.h"
#include "digitizing/DigitizingCommands.h"
#include "document/DigitizingEdits.h"
#include "document/SegmentDocument.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"
#include "support/TestPrinters.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace DocumentTesting;

namespace {

// A calibrated picture with an open journal, as after Open and an accepted calibration, and a
// document that follows every command as the edits DigitizingEdits gives for it.
class Desk {
public:
    QTemporaryDir Folder;
    DigitizerState State;
    RecordingView View;
    ScriptedPrompts Prompts;
    MapPicture Picture;
    DigitizerContext Ctx{State, View, Prompts, Picture, {}, {}};

    Desk()
    {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(qRgb(40, 90, 160));
        const QString path = Folder.filePath("map.bmp");
        if (!image.save(path, "BMP"))
            qFatal("cannot write the test bitmap");
        Picture.Load(path.toStdString());
        ResetDocument(State, View);
        State.WorkDir = Folder.path().toStdString() + "/";
        State.JournalFile.CreateJournal(State.WorkDir);
        State.Document.Start(State.WorkDir);
        Calibrate();
    }

    // Each calibration types other map co-ordinates, so that a pixel maps elsewhere after one.
    void Calibrate()
    {
        State.SWPixel = {20, 20};
        State.NEPixel = {140, 100};
        State.NWPixel = {20, 100};
        State.SEPixel = {140, 20};
        State.MapSW = {200.0 + 50 * variant_, 300.0 - 7 * variant_};
        State.MapNE = {216.0 + 50 * variant_, 316.0 + 3.3 * variant_};
        State.SWSet = State.NESet = State.NWSet = State.SESet = true;
        if (ComputeCalibration(State) != CalibrationOutcome::Accepted)
            qFatal("the test calibration was refused");
        ++variant_;
    }

    std::vector<JournalRecord> Records() const
    {
        QFile file(Folder.filePath("digtemp.$$$"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the journal");
        const QByteArray bytes = file.readAll();
        std::vector<JournalRecord> records;
        for (qsizetype at = 0; at + 25 <= bytes.size(); at += 25)
            records.push_back(JournalRecord::Deserialise(reinterpret_cast<const std::uint8_t *>(bytes.constData() + at)));
        return records;
    }

    // N New Segment, C Close Polygon, U Undo, R a re-calibration, "x,y" a press on the picture
    // as the main window routes it; the followed document is given the same command's edits.
    void Step(const QString &token)
    {
        if (token == "N") {
            Points1Click(Ctx);
        } else if (token == "C") {
            ClosePolygon1Click(Ctx);
        } else if (token == "U") {
            Undo1Click(Ctx);
        } else if (token == "R") {
            ResetCalibration(State, View);
            Calibrate();
        } else {
            const QStringList xy = token.split(',');
            if (!State.Calibrating && State.Digitizing)
                DigitizingPress(Ctx, xy[0].toInt(), xy[1].toInt());
        }
    }

    void Run(const QString &script)
    {
        for (const QString &token : script.split(' ', Qt::SkipEmptyParts))
            Step(token);
    }

private:
    int variant_ = 0;
};

// "x,y x,y closed; ..." by pixels alone: the map positions are the calibration's.
QString PixelText(const SegmentDocument &document)
{
    QStringList parts;
    for (const Segment &segment : document.Segments()) {
        QStringList words;
        for (const Vertex &v : segment.Vertices)
            words << QString("%1,%2").arg(v.PixelX).arg(v.PixelY);
        if (segment.Closed)
            words << "closed";
        parts << words.join(' ');
    }
    return parts.join("; ");
}

QString RecordsText(const std::vector<JournalRecord> &records)
{
    QStringList words;
    for (const JournalRecord &r : records)
        words << QString("%1:%2,%3@%4/%5").arg(r.StartFlag).arg(r.PixelX).arg(r.PixelY).arg(r.MapX, 0, 'g', 17).arg(r.MapY, 0, 'g', 17);
    return words.join(' ');
}

bool SameBytes(const std::vector<JournalRecord> &a, const std::vector<JournalRecord> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Serialise() != b[i].Serialise())
            return false;
    return true;
}

// The two checks of every step, with the journal in the message when one fails.
void CheckDesk(const Desk &desk, const QString &where)
{
    const std::vector<JournalRecord> journal = desk.Records();
    const std::vector<JournalRecord> readBack = SegmentDocument::FromJournal(journal).ToJournalRecords();
    QVERIFY2(SameBytes(readBack, journal), qPrintable(where + ": the journal " + RecordsText(journal)
                                                          + " reads back as " + RecordsText(readBack)));
    const std::vector<JournalRecord> followed = desk.State.Document.Document().ToJournalRecords();
    QVERIFY2(SameBytes(followed, journal), qPrintable(where + ": the journal " + RecordsText(journal)
                                                          + " but the followed document writes " + RecordsText(followed)));
}

} // namespace

class JournalFollowingTest : public QObject {
    Q_OBJECT

private slots:
    void Scripts_data();
    void Scripts();
    void RandomCommands();
};

void JournalFollowingTest::Scripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("read");     // the journal read into a document
    QTest::addColumn<QString>("followed"); // the document that followed the commands

    QTest::newRow("a polygon") << "N 10,10 20,10 20,20 C" << "10,10 20,10 20,20 closed" << "10,10 20,10 20,20 closed";
    QTest::newRow("one press closed") << "N 10,10 C" << "10,10 closed" << "10,10 closed";
    QTest::newRow("Close Polygon twice closes once") << "N 10,10 20,10 C C" << "10,10 20,10 closed"
        << "10,10 20,10 closed";
    QTest::newRow("a press on the first point reads as a close")
        << "N 10,10 20,10 10,10" << "10,10 20,10 closed" << "10,10 20,10 10,10";
    QTest::newRow("and goes on as a press") << "N 10,10 20,10 10,10 30,30" << "10,10 20,10 10,10 30,30"
        << "10,10 20,10 10,10 30,30";
    QTest::newRow("closed after the press on the first point") << "N 10,10 20,10 10,10 C"
        << "10,10 20,10 10,10 closed" << "10,10 20,10 10,10 closed";
    QTest::newRow("Undo opens a closed polygon") << "N 10,10 20,10 C U" << "10,10 20,10" << "10,10 20,10";
    QTest::newRow("Undo back into the closed polygon, then on")
        << "N 10,10 20,10 C 30,30 U U 40,40" << "10,10 20,10 40,40" << "10,10 20,10 40,40";
    QTest::newRow("New Segment in the middle") << "N 10,10 20,10 N 30,30" << "10,10 20,10; 30,30"
        << "10,10 20,10; 30,30";
    QTest::newRow("Undo of a whole segment, then on with the one before")
        << "N 10,10 20,10 N 30,30 U U 50,50 C" << "10,10 50,50 closed" << "10,10 50,50 closed";
    QTest::newRow("two presses on one pixel") << "N 10,10 10,10" << "10,10 closed" << "10,10 10,10";
    QTest::newRow("the first pixel again after a re-calibration")
        << "N 10,10 20,10 30,10 R N U 10,10 C" << "10,10 20,10 10,10 closed" << "10,10 20,10 10,10 closed";
    QTest::newRow("everything undone") << "N 10,10 20,10 C U U U U U" << "" << "";
}

void JournalFollowingTest::Scripts()
{
    QFETCH(QString, script);
    QFETCH(QString, read);
    QFETCH(QString, followed);

    Desk desk;
    Points1Click(desk.Ctx);
    for (const QString &token : script.split(' ', Qt::SkipEmptyParts)) {
        desk.Step(token);
        CheckDesk(desk, script + " at " + token);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(PixelText(SegmentDocument::FromJournal(desk.Records())), read);
    QCOMPARE(PixelText(desk.State.Document.Document()), followed);
}

void JournalFollowingTest::RandomCommands()
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Desk desk;
        std::mt19937 random(seed);
        const auto below = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
        QStringList script;
        for (int step = 0; step < 150; ++step) {
            const int roll = below(100);
            QString token;
            if (roll < 8) {
                token = "N";
            } else if (roll < 18) {
                token = "C";
            } else if (roll < 38) {
                token = "U";
            } else if (roll < 40) {
                token = "R";
            } else {
                // Presses on the segment's first point and on the last one come up often, as
                // they are what could be mistaken for a closing copy.
                const std::vector<JournalRecord> journal = desk.Records();
                const int where = below(100);
                if (!journal.empty() && where < 25) {
                    auto start = journal.rbegin();
                    while (start != journal.rend() - 1 && !start->StartsSegment())
                        ++start;
                    token = QString("%1,%2").arg(start->PixelX).arg(start->PixelY);
                } else if (!journal.empty() && where < 40) {
                    token = QString("%1,%2").arg(journal.back().PixelX).arg(journal.back().PixelY);
                } else {
                    token = QString("%1,%2").arg(below(160)).arg(below(120));
                }
            }
            script << token;
            desk.Step(token);
            CheckDesk(desk, QString("seed %1, %2").arg(seed).arg(script.join(' ')));
            if (QTest::currentTestFailed())
                return;

            // Now and then the document read afresh from the journal, as when digitizing goes on
            // in a document opened from it: a press on the first point then reads as closed.
            if (below(15) == 0) {
                desk.State.Document.Adopt(desk.State.WorkDir, SegmentDocument::FromJournal(desk.Records()));
            }
            // Undo and Redo of the followed document between commands leave it where it was.
            if (below(10) == 0 && desk.State.Document.CanUndo()) {
                const SegmentDocument before = desk.State.Document.Document();
                desk.State.Document.Undo(JournalMoment(desk.State));
                desk.State.Document.Redo(JournalMoment(desk.State));
                QCOMPARE(desk.State.Document.Document(), before);
            }
        }
    }
}

QTEST_GUILESS_MAIN(JournalFollowingTest)
#include "tst_journalfollowing.moc"
