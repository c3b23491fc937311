// Speed and memory of the paths that grow with the work: appending points to the journal,
// writing a boundary file from a large journal, and painting parts of a large scan.
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/bench_journal_and_save [-iterations N]

#include "app/DigitizerContext.h"
#include "app/MapPicture.h"
#include "export/BoundarySave.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

namespace {

long PeakResidentKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string FixedDay()
{
    return "1/1/2026";
}

} // namespace

class BenchJournalAndSave : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void appendPoint();
    void saveLargeJournal();
    void loadLargeScan();
    void paintExposedArea();

private:
    QTemporaryDir folder_;
};

void BenchJournalAndSave::initTestCase()
{
    QVERIFY(folder_.isValid());
    QDir::setCurrent(folder_.path());
    BoundaryDate = FixedDay;
}

void BenchJournalAndSave::appendPoint()
{
    PointJournal journal;
    journal.CreateJournal(folder_.path().toStdString() + "/");
    JournalRecord record{1, 10, 20, 251.23456, 301.5};
    QBENCHMARK {
        journal.AppendPoint(record);
        record.StartFlag = 0;
    }
    QVERIFY(journal.CountPoints() > 0);
}

void BenchJournalAndSave::saveLargeJournal()
{
    // A Save of a few points first: the memory a Save of a million needs beyond it is what
    // grows with the journal, and should stay within a few megabytes.
    long peakOfSmallSave = 0;
    for (const int points : {10, 1'000'000}) {
        const QString folder = folder_.filePath(QStringLiteral("save%1").arg(points));
        QVERIFY(QDir().mkpath(folder));
        DigitizerState state;
        RecordingView view;
        ScriptedPrompts prompts;
        MapPicture picture;
        DigitizerContext ctx{state, view, prompts, picture, "/maps/scan.bmp", {}};
        state.JournalFile.CreateJournal(folder.toStdString() + "/");
        for (int i = 0; i < points; ++i)
            state.JournalFile.AppendPoint({std::uint8_t(i % 1000 == 0), i, i, 250.0 + i * 1e-3, 300.0 - i * 1e-3});
        state.BoundaryFileName = QDir(folder).filePath("large.bdy").toStdString();

        // Timed by hand: a QBENCHMARK would run the whole function twice, journal and all, and
        // the warm-up run would already have raised the peak that the second one is measured
        // against.
        const long before = PeakResidentKilobytes();
        QElapsedTimer timer;
        timer.start();
        Save1Click(ctx);
        const qint64 elapsed = timer.nsecsElapsed();
        const long after = PeakResidentKilobytes();
        qInfo("saving %d points took %.1f ms; peak resident memory grew by %ld KiB to %ld KiB", points,
              static_cast<double>(elapsed) / 1e6, after - before, after);
        if (peakOfSmallSave == 0)
            peakOfSmallSave = after;
        else
            qInfo("peak resident memory %ld KiB above that of saving 10 points", after - peakOfSmallSave);
        QVERIFY(state.Saved);
    }
}

// A 12000 x 9000 scan, written once for both benchmarks below.
static QString LargeScan(const QTemporaryDir &folder)
{
    const QString path = folder.filePath("large.bmp");
    if (!QFile::exists(path)) {
        QImage scan(12000, 9000, QImage::Format_RGB32);
        scan.fill(Qt::white);
        scan.save(path, "BMP");
    }
    return path;
}

void BenchJournalAndSave::loadLargeScan()
{
    const QString path = LargeScan(folder_);
    MapPicture picture;
    QElapsedTimer timer;
    timer.start();
    picture.Load(path.toStdString());
    qInfo("loading a 12000 x 9000 scan took %lld ms", timer.elapsed());
    QCOMPARE(picture.Width(), 12000);
}

void BenchJournalAndSave::paintExposedArea()
{
    MapPicture picture;
    picture.Load(LargeScan(folder_).toStdString());
    QImage screen(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&screen);
    int step = 0;
    QBENCHMARK {
        // One window-sized exposure somewhere in the scan, as scrolling produces.
        const QRect exposed(QPoint((step * 997) % 10400, (step * 613) % 8000), QSize(1600, 1000));
        painter.translate(-exposed.topLeft());
        picture.Paint(painter, exposed);
        painter.resetTransform();
        ++step;
    }
}

QTEST_MAIN(BenchJournalAndSave)
#include "bench_journal_and_save.moc"
