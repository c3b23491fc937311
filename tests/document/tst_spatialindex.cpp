// The vertex and the edge nearest a position, as the document's grid finds them, against a look
// at every vertex and edge: on random documents, after random edits that shift the vertices and
// segments after them, with the grid growing outwards, with edges too long for the grid and
// vertices far off the sheet; and the small rules: the closing edge, ties, the radius itself.

#include "DocumentTesting.h"
#include "document/SegmentDocument.h"
#include "document/SpatialIndex.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace DocumentTesting;

namespace {

// Distances agree to a part in 10^12 of their size (far off the sheet, a double holds no more).
constexpr double RelativeTolerance = 1e-12;

// A position in pixels and a search radius, which may be 0 or infinite.
struct Query {
    double X = 0;
    double Y = 0;
    double Radius = 0;
};

QString QueryText(const Query &query)
{
    // 17 significant digits, so a failing position can be reproduced exactly.
    return QString("(%1, %2) within %3").arg(query.X, 0, 'g', 17).arg(query.Y, 0, 'g', 17).arg(query.Radius);
}

// Positions near vertices and edges, on them exactly, anywhere on and off the sheet; radii from
// none to unbounded.
Query AnyQuery(Randomness &random, const SegmentDocument &document)
{
    static const double radii[] = {0, 0.5, 3, 10, 40, 64, 150, 1000, std::numeric_limits<double>::infinity()};
    Query query;
    query.Radius = radii[random.Below(int(std::size(radii)))];
    // Kinds 0 to 6 place the query near an edge of the document: 0 and 1 exactly on a vertex, 2 to
    // 6 along an edge plus some jitter. Kinds 7 to 9, or any kind on an empty document, place it
    // anywhere over the sheet.
    const int kind = random.Below(10);
    if (document.PointCount() > 0 && kind < 7) {
        const Segment &segment = document.Segment(std::size_t(random.Below(int(document.SegmentCount()))));
        const std::size_t i = std::size_t(random.Below(int(segment.Vertices.size())));
        const Vertex &a = segment.Vertices[i];
        // The modulo pairs the last vertex with the first, as a closing edge does. In a one-vertex
        // segment, a and b are the same vertex.
        const Vertex &b = segment.Vertices[(i + 1) % segment.Vertices.size()];
        const double t = kind < 2 ? 0.0 : std::uniform_real_distribution<double>(0, 1)(random.Engine);
        // The jitter is 3 times the radius clamped to the range 1 to 200. For example, radius 0
        // gives 3, radius 10 gives 30, and an infinite radius gives 600.
        const double spread = kind < 2 ? 0.0 : 3 * std::max(1.0, std::min(query.Radius, 200.0));
        query.X = a.PixelX + t * (b.PixelX - a.PixelX) + std::uniform_real_distribution<double>(-spread, spread)(random.Engine);
        query.Y = a.PixelY + t * (b.PixelY - a.PixelY) + std::uniform_real_distribution<double>(-spread, spread)(random.Engine);
    } else {
        // 30 percent beyond the sheet on every side. For example, Extent 1000 gives -300 to 1300.
        const double margin = random.Extent * 0.3;
        query.X = std::uniform_real_distribution<double>(-margin, random.Extent + margin)(random.Engine);
        query.Y = std::uniform_real_distribution<double>(-margin, random.Extent + margin)(random.Engine);
    }
    return query;
}

// The largest co-ordinate in play: what a double's rounding is relative to.
double ScaleOf(const SegmentDocument &document, const Query &query)
{
    double scale = std::max(std::fabs(query.X), std::fabs(query.Y));
    for (const Segment &segment : document.Segments())
        for (const Vertex &v : segment.Vertices)
            scale = std::max({scale, std::fabs(double(v.PixelX)), std::fabs(double(v.PixelY))});
    return scale;
}

double ToleranceAt(const SegmentDocument &document, const Query &query)
{
    // The 1e-9 floor covers queries near the origin. With a vertex at 2147483647, the tolerance
    // grows to about 1e-9 + 8e-12 × 2.1e9, roughly 0.017.
    return 1e-9 + RelativeTolerance * 8 * ScaleOf(document, query);
}

// Checks what the grid answers against BruteNearestVertex. A hit must name a real vertex, report
// its true distance, lie within the radius, and be no nearer than the brute-force answer allows.
void CheckVertexQuery(const SegmentDocument &document, const Query &query, const QString &where)
{
    const std::optional<VertexHit> hit = document.NearestVertex(query.X, query.Y, query.Radius);
    const double Tolerance = ToleranceAt(document, query);
    const std::optional<Nearest> brute = BruteNearestVertex(document, query.X, query.Y, query.Radius);
    const QString at = where + ", vertex nearest " + QueryText(query);
    if (hit) {
        QVERIFY2(hit->Segment < document.SegmentCount() && hit->Index < document.Segment(hit->Segment).Vertices.size(),
                 qPrintable(at));
        const long double own = VertexDistance(document.Segment(hit->Segment).Vertices[hit->Index], query.X, query.Y);
        QVERIFY2(std::fabs(double(own) - hit->Distance) < Tolerance, qPrintable(at));
        QVERIFY2(hit->Distance <= query.Radius, qPrintable(at));
        QVERIFY2(brute && double(brute->Distance) > hit->Distance - Tolerance,
                 qPrintable(at + QString(": found %1 at %2").arg(hit->Distance).arg(brute ? double(brute->Distance) : -1)));
    }
    // The grid must find the vertex only when the true nearest lies inside the radius by more than
    // the tolerance. Right at the radius, rounding may decide either way.
    if (brute && double(brute->Distance) < query.Radius - Tolerance) {
        QVERIFY2(hit, qPrintable(at + QString(": missed segment %1 vertex %2").arg(brute->Segment).arg(brute->Index)));
        QVERIFY2(hit->Distance < double(brute->Distance) + Tolerance,
                 qPrintable(at + QString(": found %1, not %2").arg(hit->Distance).arg(double(brute->Distance))));
        // Between equal distances, the first in document order. (Not asked of edges: the feet of
        // two edges on their shared vertex may differ in the last bit.)
        const Nearest first = *BruteNearestVertex(document, query.X, query.Y, query.Radius, Tolerance);
        QVERIFY2(hit->Segment == first.Segment && hit->Index == first.Index,
                 qPrintable(at + QString(": found segment %1 index %2, not %3 %4")
                                     .arg(hit->Segment).arg(hit->Index).arg(first.Segment).arg(first.Index)));
    }
}

// Like the vertex check, but for edges. EdgeDistance gives no value when the index names no edge
// of that segment.
void CheckEdgeQuery(const SegmentDocument &document, const Query &query, const QString &where)
{
    const std::optional<EdgeHit> hit = document.NearestEdge(query.X, query.Y, query.Radius);
    const double Tolerance = ToleranceAt(document, query);
    const std::optional<Nearest> brute = BruteNearestEdge(document, query.X, query.Y, query.Radius);
    const QString at = where + ", edge nearest " + QueryText(query);
    if (hit) {
        QVERIFY2(hit->Segment < document.SegmentCount(), qPrintable(at));
        const Segment &segment = document.Segment(hit->Segment);
        const std::optional<long double> own = EdgeDistance(segment, hit->Index, query.X, query.Y);
        QVERIFY2(own, qPrintable(at + ": not an edge"));
        QVERIFY2(std::fabs(double(*own) - hit->Distance) < Tolerance, qPrintable(at));
        QVERIFY2(hit->Distance <= query.Radius, qPrintable(at));
        // The foot lies on that edge, as far from the position as it says.
        const std::optional<long double> footOff = EdgeDistance(segment, hit->Index, hit->FootX, hit->FootY);
        // The foot must lie on the reported edge, and its distance from the query must equal the
        // distance reported.
        QVERIFY2(*footOff < Tolerance, qPrintable(at));
        QVERIFY2(std::fabs(std::hypot(query.X - hit->FootX, query.Y - hit->FootY) - hit->Distance) < Tolerance, qPrintable(at));
        QVERIFY2(brute && double(brute->Distance) > hit->Distance - Tolerance, qPrintable(at));
    }
    if (brute && double(brute->Distance) < query.Radius - Tolerance) {
        QVERIFY2(hit, qPrintable(at + QString(": missed segment %1 edge %2").arg(brute->Segment).arg(brute->Index)));
        QVERIFY2(hit->Distance < double(brute->Distance) + Tolerance,
                 qPrintable(at + QString(": found %1, not %2").arg(hit->Distance).arg(double(brute->Distance))));
    }
}

void CheckQueries(Randomness &random, const SegmentDocument &document, int count, const QString &where)
{
    // QVERIFY returns from the helper on failure. Checking currentTestFailed here stops further
    // queries after the first fault.
    for (int i = 0; i < count && !QTest::currentTestFailed(); ++i) {
        const Query query = AnyQuery(random, document);
        CheckVertexQuery(document, query, where);
        CheckEdgeQuery(document, query, where);
    }
}

// The references an index built from scratch holds for the same segments.
std::size_t FreshPlacements(const SegmentDocument &document, std::size_t &far)
{
    SpatialIndex fresh;
    fresh.Build(document.Segments());
    far = fresh.FarCount();
    return fresh.PlacementCount();
}

void CheckPlacements(const SegmentDocument &document, const QString &where)
{
    std::size_t freshFar = 0;
    const std::size_t fresh = FreshPlacements(document, freshFar);
    // The counts are compared only when neither index holds far entries. An index kept up by edits
    // must then hold as many references as one built afresh, with none left over.
    if (freshFar == 0 && document.Index().FarCount() == 0)
        QVERIFY2(document.Index().PlacementCount() == fresh,
                 qPrintable(where + QString(": %1 references, built afresh %2").arg(document.Index().PlacementCount()).arg(fresh)));
}

} // namespace

class SpatialIndexTest : public QObject {
    Q_OBJECT

private slots:
    void RandomDocuments_data();
    void RandomDocuments();
    void AfterRandomEdits_data();
    void AfterRandomEdits();
    void GridGrowsOutwards();
    void LongEdgesAndFarVertices();
    void ClosingEdge();
    void TiesGoToTheLowerSegmentAndVertex();
    void TheRadiusItself();
};

void SpatialIndexTest::RandomDocuments_data()
{
    QTest::addColumn<int>("extent");
    QTest::addColumn<int>("segments");
    QTest::addColumn<int>("vertices");

    // Each row gives the sheet extent, the segment count and the vertex count passed to
    // AnyDocument. The last row makes every segment a single vertex.
    QTest::newRow("a few short lines") << 500 << 4 << 6;
    QTest::newRow("many lines on a small sheet") << 300 << 40 << 30;
    QTest::newRow("a wide sheet") << 20000 << 30 << 60;
    QTest::newRow("single vertices") << 1000 << 60 << 1;
}

void SpatialIndexTest::RandomDocuments()
{
    QFETCH(int, extent);
    QFETCH(int, segments);
    QFETCH(int, vertices);
    // 10 seeds with 300 queries each, stopping at the first failing seed.
    for (unsigned seed = 1; seed <= 10; ++seed) {
        Randomness random(seed, extent);
        const SegmentDocument document = random.AnyDocument(segments, vertices);
        CheckQueries(random, document, 300, QString("seed %1").arg(seed));
        if (QTest::currentTestFailed())
            return;
    }
}

void SpatialIndexTest::AfterRandomEdits_data()
{
    QTest::addColumn<int>("extent");
    QTest::newRow("small sheet") << 400;
    QTest::newRow("large sheet") << 6000;
}

// The index is updated by each Apply, not rebuilt. Queries and the placement count are checked
// after every one of the 12 × 250 edits.
void SpatialIndexTest::AfterRandomEdits()
{
    QFETCH(int, extent);
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Randomness random(seed, extent);
        SegmentDocument document = random.AnyDocument(5, 15);
        for (int step = 0; step < 250; ++step) {
            const Edit edit = random.AnyFittingEdit(document, 150);
            document.Apply(edit);
            const QString where = QString("seed %1 step %2 after %3").arg(seed).arg(step).arg(EditText(edit));
            CheckQueries(random, document, 12, where);
            CheckPlacements(document, where);
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void SpatialIndexTest::GridGrowsOutwards()
{
    // Digitizing on outwards from a small start, on every side: the grid grows to take it all.
    SegmentDocument document(ParseSegments("1000,1000"));
    Randomness random(7, 2000);
    for (int step = 1; step <= 400; ++step) {
        // The positions spiral outwards, 40 pixels per step in x and 25 in y. For example, step 1
        // gives 1030,1016, and step 400 reaches up to 16000 pixels from the start.
        const double angle = step * 0.7;
        const int x = 1000 + int(std::cos(angle) * step * 40);
        const int y = 1000 + int(std::sin(angle) * step * 25);
        Edit edit;
        edit.Kind = EditKind::AppendVertex;
        // Every fifth step targets the segment count, which starts a new segment. The other steps
        // extend the last segment.
        edit.Segment = std::uint32_t(document.SegmentCount() - (step % 5 == 0 ? 0 : 1));
        edit.Position = At(x, y);
        document.Apply(edit);
        const QString where = QString("step %1").arg(step);
        CheckQueries(random, document, 6, where);
        CheckPlacements(document, where);
        if (QTest::currentTestFailed())
            return;
    }
    // After the whole spiral, no vertex may be left in the far list: the grid grew to hold them
    // all.
    QCOMPARE(document.Index().FarCount(), std::size_t{0});
}

void SpatialIndexTest::LongEdgesAndFarVertices()
{
    // An edge across a whole sheet and beyond, vertices at the ends of the pixel range, among
    // ordinary ones; then moved back and forth between the grid and the list apart.
    SegmentDocument document(ParseSegments("0,0 60000,0 60000,300; 100,100 120,110 130,90; "
                                           "-2147483648,-2147483648; 2147483647,2147483647 2147483000,2147483647; "
                                           "500,500 510,505 closed"));
    // The vertices at the ends of the pixel range are expected to sit in the far list from the
    // start.
    QVERIFY(document.Index().FarCount() > 0);
    Randomness random(11, 1000);
    CheckQueries(random, document, 200, "as built");
    // The query lies 7 pixels above the middle of the 60000-pixel edge. The edge must be found
    // even though both of its ends are far away.
    QCOMPARE(document.NearestEdge(30000.5, 7, 10)->Index, std::uint32_t{0});
    QCOMPARE(document.NearestEdge(30000.5, 7, 10)->FootX, 30000.5);
    // 2147483647 - 2147483600 = 47, so the vertex of segment 3 lies 47 pixels off, within 100.
    QCOMPARE(document.NearestVertex(2147483000, 2147483600, 100)->Segment, std::uint32_t{3});
    // The offsets of 48 and 8 from -2147483648 put segment 2's vertex about 48.7 pixels away.
    QCOMPARE(document.NearestVertex(-2147483600.0, -2147483640.0, 100)->Segment, std::uint32_t{2});

    for (int step = 0; step < 300; ++step) {
        const Edit edit = random.AnyFittingEdit(document, 60);
        document.Apply(edit);
        if (step % 3 == 0) {
            // Now and then a vertex far off, or an edge made long.
            Edit far;
            far.Kind = EditKind::MoveVertex;
            far.Segment = std::uint32_t(random.Below(int(document.SegmentCount())));
            far.Index = std::uint32_t(random.Below(int(document.Segment(far.Segment).Vertices.size())));
            // About half the moves go up to 20000 pixels off the 1000-pixel sheet, and the rest
            // land back on it.
            far.Position = random.Chance(0.5) ? At(random.Below(40000) - 20000, random.Below(40000) - 20000)
                                              : At(random.Below(1000), random.Below(1000));
            document.Apply(far);
        }
        CheckQueries(random, document, 10, QString("step %1 after %2").arg(step).arg(EditText(edit)));
        if (QTest::currentTestFailed())
            return;
    }
}

void SpatialIndexTest::ClosingEdge()
{
    const SegmentDocument closed = ParseDocument("0,0 100,0 0,100 closed");
    // Edge 2 is the closing edge from 0,100 back to 0,0, on x = 0. From 10,50 its foot is 0,50, at
    // a distance of 10.
    const std::optional<EdgeHit> hit = closed.NearestEdge(10, 50, 20);
    QVERIFY(hit);
    QCOMPARE(hit->Index, std::uint32_t{2});
    QCOMPARE(hit->FootX, 0.0);
    QCOMPARE(hit->FootY, 50.0);
    QCOMPARE(hit->Distance, 10.0);
    // Without the closing edge, the nearest edge is the diagonal, 40/√2 ≈ 28.3 away, which is
    // beyond 20.
    QVERIFY(!ParseDocument("0,0 100,0 0,100").NearestEdge(10, 50, 20));

    // A single vertex has no edge, closed or not, but is a vertex.
    const SegmentDocument single = ParseDocument("5,5 closed");
    QVERIFY(!single.NearestEdge(5, 5, 10));
    QCOMPARE(single.NearestVertex(5, 6, 10)->Distance, 1.0);
}

void SpatialIndexTest::TiesGoToTheLowerSegmentAndVertex()
{
    // All three segments hold 50,50. Segment 0 holds it at index 1.
    const SegmentDocument document = ParseDocument("0,0 50,50; 50,50; 50,50 90,90");
    const std::optional<VertexHit> vertex = document.NearestVertex(50, 50, 1);
    QCOMPARE(vertex->Segment, std::uint32_t{0});
    QCOMPARE(vertex->Index, std::uint32_t{1});
    // Both edges end on (50, 50), and that end is the nearest point of each to (49, 51).
    const std::optional<EdgeHit> edge = document.NearestEdge(49, 51, 5);
    QCOMPARE(edge->Segment, std::uint32_t{0});
    QCOMPARE(edge->Index, std::uint32_t{0});

    // Reordered, 50,50 is index 0 of segment 0, and it still wins over the later copies.
    const SegmentDocument turned = ParseDocument("50,50 90,90; 50,50; 0,0 50,50");
    QCOMPARE(turned.NearestVertex(50, 50, 1)->Segment, std::uint32_t{0});
    QCOMPARE(turned.NearestVertex(50, 50, 1)->Index, std::uint32_t{0});
}

void SpatialIndexTest::TheRadiusItself()
{
    const SegmentDocument document = ParseDocument("3,4 3,40");
    // 3,4 lies exactly 5 from the origin. It is found at radius 5 but not at 4.999, so the radius
    // is inclusive.
    QCOMPARE(document.NearestVertex(0, 0, 5)->Distance, 5.0);
    QVERIFY(!document.NearestVertex(0, 0, 4.999));
    // The edge on x = 3 passes 3 pixels from 0,20, which is again inclusive.
    QCOMPARE(document.NearestEdge(0, 20, 3)->Distance, 3.0);
    QVERIFY(!document.NearestEdge(0, 20, 2.999));
    // A negative radius, a NaN radius or a NaN position finds nothing.
    QVERIFY(!document.NearestVertex(3, 4, -1));
    QVERIFY(!document.NearestVertex(3, 4, std::nan("")));
    QVERIFY(!document.NearestVertex(std::nan(""), 4, 10));
    // From 1e9,1e9, the nearer of the two vertices is 3,40, at index 1.
    QCOMPARE(document.NearestVertex(1e9, 1e9, std::numeric_limits<double>::infinity())->Index, std::uint32_t{1});
    QVERIFY(!SegmentDocument().NearestVertex(0, 0, 100));
}

QTEST_GUILESS_MAIN(SpatialIndexTest)
#include "tst_spatialindex.moc"
