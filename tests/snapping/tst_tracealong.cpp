// Tracing along a neighbour's boundary: the vertices between two of its vertices, in the
// order met, the shorter way round a closed one, each the very vertex the neighbour holds.

#include "snapping/TraceAlong.h"

#include <QTest>

namespace {

Vertex At(int x, int y)
{
    return {x, y, x * 0.001, 100 - y * 0.001};
}

// A closed ring round a 100 x 40 rectangle, corners and mid-points of the long sides:
// 0 (0,0), 1 (50,0), 2 (100,0), 3 (100,40), 4 (50,40), 5 (0,40).
Segment Ring()
{
    return {{At(0, 0), At(50, 0), At(100, 0), At(100, 40), At(50, 40), At(0, 40)}, true, "field", "F1"};
}

} // namespace

using Indices = std::vector<int>;
Q_DECLARE_METATYPE(Indices)

class TestTraceAlong : public QObject {
    Q_OBJECT

private slots:
    void vertices_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<Indices>("expected");
        QTest::newRow("open, along it") << false << 1 << 4 << Indices{2, 3, 4};
        QTest::newRow("open, against it") << false << 4 << 1 << Indices{3, 2, 1};
        QTest::newRow("open, the next one") << false << 2 << 3 << Indices{3};
        QTest::newRow("closed, forward is shorter") << true << 1 << 3 << Indices{2, 3};
        QTest::newRow("closed, backward is shorter") << true << 1 << 5 << Indices{0, 5};
        QTest::newRow("closed, across the start") << true << 4 << 0 << Indices{5, 0};
        // 0 to 3 is 140 pixels either way round: forward.
        QTest::newRow("closed, as long both ways") << true << 0 << 3 << Indices{1, 2, 3};
        QTest::newRow("the same vertex") << true << 2 << 2 << Indices{};
        QTest::newRow("no such vertex") << false << 2 << 6 << Indices{};
    }
    void vertices()
    {
        QFETCH(bool, closed);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(Indices, expected);
        Segment segment = Ring();
        segment.Closed = closed;
        const std::vector<Vertex> traced = TraceAlong(segment, std::uint32_t(from), std::uint32_t(to));
        std::vector<Vertex> wanted;
        for (const int index : expected)
            wanted.push_back(segment.Vertices[std::size_t(index)]);
        QCOMPARE(traced.size(), wanted.size());
        // The very vertices, map values to the bit: a shared edge without a sliver.
        for (std::size_t i = 0; i < traced.size(); ++i)
            QVERIFY(traced[i] == wanted[i]);
    }
};

QTEST_APPLESS_MAIN(TestTraceAlong)
#include "tst_tracealong.moc"
