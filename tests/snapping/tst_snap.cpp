// Snapping on synthetic documents whose answer is known: a press near a vertex takes that very
// vertex, one near a line takes the pixel of the line nearest it and shares it with the
// neighbour, a dragged vertex never snaps to itself, and the shared vertices are equal to the bit.

#include "document/EditHistory.h"
#include "snapping/Snap.h"

#include <QTest>

namespace {

// The map position a calibration would give, the same rule for every pixel.
Vertex At(int x, int y)
{
    return {x, y, 400 + x * 0.0025, 100 - y * 0.0025};
}

Segment Square(int left)
{
    return {{At(left, 0), At(left + 100, 0), At(left + 100, 100), At(left, 100)}, true, {}, {}};
}

// Two squares 5 pixels apart: A from x = 0 to 100, B from 105 to 205.
SegmentDocument Neighbours()
{
    return SegmentDocument({Square(0), Square(105)});
}

} // namespace

Q_DECLARE_METATYPE(SnapTarget)

class TestSnap : public QObject {
    Q_OBJECT

private slots:
    void targets_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("found");
        QTest::addColumn<SnapTarget>("expected");
        using K = SnapTarget::Kind;
        QTest::newRow("near a corner") << 3 << 2 << true << SnapTarget{K::Vertex, 0, 0, 0, 0};
        QTest::newRow("on a line") << 50 << 4 << true << SnapTarget{K::Edge, 0, 0, 50, 0};
        QTest::newRow("a corner before the line under it") << 96 << 3 << true << SnapTarget{K::Vertex, 0, 1, 100, 0};
        QTest::newRow("the closing edge") << -3 << 60 << true << SnapTarget{K::Edge, 0, 3, 0, 60};
        QTest::newRow("between the neighbours, nearer B") << 104 << 50 << true << SnapTarget{K::Edge, 1, 3, 105, 50};
        QTest::newRow("inside, beyond reach") << 50 << 50 << false << SnapTarget{};
    }
    void targets()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(bool, found);
        QFETCH(SnapTarget, expected);
        const SegmentDocument document = Neighbours();
        const auto target = FindSnap(document, x, y, 8);
        QCOMPARE(target.has_value(), found);
        if (found)
            QVERIFY(*target == expected);
    }

    // A dragged corner of A, pressed nearer itself than B's corner, takes B's corner.
    void draggedVertexPassesOverItself()
    {
        const SegmentDocument document = Neighbours();
        const auto itself = FindSnap(document, 102, 1, 8);
        QVERIFY(itself && itself->Segment == 0 && itself->Index == 1);
        const auto dragged = FindSnap(document, 102, 1, 8, PassOverVertex(document, 0, 1));
        QVERIFY(dragged);
        QVERIFY((*dragged == SnapTarget{SnapTarget::Kind::Vertex, 1, 0, 105, 0}));
        // Its own edges are passed over too: near the middle of A's top edge nothing but that edge.
        QVERIFY(!FindSnap(document, 50, 3, 8, PassOverVertex(document, 0, 1)));
        // Round a closed segment the edge arriving at the first vertex leaves the last.
        QVERIFY(!FindSnap(document, -2, 50, 8, PassOverVertex(document, 0, 0)));
    }

    // A new segment begun on A's top edge and on B's corner shares both points with them, to the
    // bit, and one Undo takes the press and the shared vertex back together.
    void sharedVerticesAreEqual()
    {
        SegmentDocument document = Neighbours();
        EditHistory history(document);
        const auto onEdge = FindSnap(document, 60, 3, 8);
        QVERIFY(onEdge && onEdge->On == SnapTarget::Kind::Edge);
        const Vertex first = SnappedPoint(document, *onEdge, At(onEdge->PixelX, onEdge->PixelY));
        std::vector<Edit> edits = SharedVertexEdits(*onEdge, first);
        Edit press;
        press.Kind = EditKind::AppendVertex;
        press.Segment = std::uint32_t(document.SegmentCount());
        press.Position = first;
        edits.push_back(press);
        history.Do(edits);

        const auto onCorner = FindSnap(document, 107, 98, 8);
        QVERIFY(onCorner && onCorner->On == SnapTarget::Kind::Vertex);
        const Vertex second = SnappedPoint(document, *onCorner, At(0, 0)); // the pixel's own value is not used
        QVERIFY(SharedVertexEdits(*onCorner, second).empty());
        press.Segment = 2;
        press.Position = second;
        history.Do(press);

        const Segment &drawn = document.Segment(2);
        QCOMPARE(document.Segment(0).Vertices.size(), std::size_t(5));
        QVERIFY(document.Segment(0).Vertices[1] == drawn.Vertices[0]);
        QVERIFY(document.Segment(1).Vertices[3] == drawn.Vertices[1]);
        QCOMPARE(drawn.Vertices[0].PixelX, 60);
        QCOMPARE(drawn.Vertices[0].PixelY, 0);

        history.Undo();
        history.Undo();
        QVERIFY(document == Neighbours());
    }
};

QTEST_APPLESS_MAIN(TestSnap)
#include "tst_snap.moc"
