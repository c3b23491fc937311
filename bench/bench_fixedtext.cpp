// Cost of one number text, on the figures the program really formats: map co-ordinates in
// kilometres and degrees for the boundary file (width 15, 4 decimals) and the status panels
// (width 10, 4 decimals), slopes for the statistics dialog (width 10, 6 decimals).
// Run by hand: ./build/bench/bench_fixedtext [-iterations N]
// medianPerCall prints the median time of one call over many batches of 1024 (the figure to
// compare with the budget of 150 ns); batchOf1024 is the same work as a QtTest benchmark.

#include "app/text/FixedText.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <vector>

namespace {

constexpr int CallsPerBatch = 1024;
constexpr int Batches = 301;

// Values as the calibration produces them: easting and northing in kilometres, degrees,
// negative ones west and south, and small slopes.
std::vector<double> CoordinateValues(int kind)
{
    QRandomGenerator random(20260101u + static_cast<quint32>(kind));
    std::vector<double> values;
    values.reserve(CallsPerBatch);
    for (int i = 0; i < CallsPerBatch; ++i) {
        const double unit = random.generateDouble();
        switch (kind) {
        case 0: // kilometres
            values.push_back(100.0 + 900.0 * unit);
            break;
        case 1: // large grid figures
            values.push_back(1000000.0 + 1000000.0 * unit);
            break;
        case 2: // degrees, both hemispheres
            values.push_back((unit - 0.5) * 360.0);
            break;
        default: // slopes
            values.push_back((unit - 0.5) * 0.02);
            break;
        }
    }
    return values;
}

// The median of many timed batches, in nanoseconds per call: robust against the other work
// sharing the machine.
double MedianNanosecondsPerCall(const std::vector<double> &values, int width, int decimals)
{
    std::vector<double> perCall;
    perCall.reserve(Batches);
    std::size_t sink = 0;
    QElapsedTimer timer;
    for (int batch = 0; batch < Batches; ++batch) {
        timer.start();
        for (const double value : values)
            sink += FixedText(value, width, decimals).size();
        perCall.push_back(static_cast<double>(timer.nsecsElapsed()) / static_cast<double>(values.size()));
    }
    std::nth_element(perCall.begin(), perCall.begin() + Batches / 2, perCall.end());
    if (sink == 0)
        qWarning("no text was produced");
    return perCall[Batches / 2];
}

} // namespace

class BenchFixedText : public QObject {
    Q_OBJECT
private slots:
    void medianPerCall_data() { Figures(); }
    void medianPerCall();
    void batchOf1024_data() { Figures(); }
    void batchOf1024();

private:
    static void Figures();
};

void BenchFixedText::Figures()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");
    QTest::newRow("kilometres, boundary file") << 0 << 15 << 4;
    QTest::newRow("kilometres, status panel") << 0 << 10 << 4;
    QTest::newRow("large grid figures") << 1 << 15 << 4;
    QTest::newRow("degrees") << 2 << 15 << 6;
    QTest::newRow("slopes") << 3 << 10 << 6;
}

void BenchFixedText::medianPerCall()
{
    QFETCH(int, kind);
    QFETCH(int, width);
    QFETCH(int, decimals);
    qInfo("median %.1f ns per call", MedianNanosecondsPerCall(CoordinateValues(kind), width, decimals));
}

void BenchFixedText::batchOf1024()
{
    QFETCH(int, kind);
    QFETCH(int, width);
    QFETCH(int, decimals);
    const std::vector<double> values = CoordinateValues(kind);
    std::size_t length = 0;
    QBENCHMARK {
        for (const double value : values)
            length += FixedText(value, width, decimals).size();
    }
    QVERIFY(length > 0);
}

QTEST_GUILESS_MAIN(BenchFixedText)
#include "bench_fixedtext.moc"
