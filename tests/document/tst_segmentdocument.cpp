// The document of segments: what each edit leaves and the inverse it gives, edits that do not fit
// and leave everything as it was, every inverse undoing its edit exactly on random documents,
// the journal's records read into segments and written back, and the lengths and areas of the
// segment list.

#include "DocumentTesting.h"
#include "document/DocumentEditError.h"
#include "document/SegmentDocument.h"
#include "support/TestPrinters.h"

#include <QtTest>

#include <map>

using namespace DocumentTesting;

namespace {

// Two open segments: segment 0 has three vertices and a name and code, and segment 1 is plain with
// two vertices. Most rows below start from it.
const QString Lines = "0,0 10,0 10,10 name=River code=R1; 20,20 30,20";
const QString Triangle = "0,0 10,0 10,10 closed";
// Segment 0 ends on 20,0, where segment 1 begins, and both carry the same name and code. This is
// what Split(0, 2) leaves of a four-vertex line, and it is the shape Join(0) accepts.
const QString Parted = "0,0 10,0 20,0 name=River code=R1; 20,0 30,0 name=River code=R1; 5,5";

// Recounts the vertices by walking every segment, independently of the document's own PointCount.
// The tests compare the count the edits keep up against this recount.
std::size_t VerticesIn(const SegmentDocument &document)
{
    std::size_t count = 0;
    for (const Segment &segment : document.Segments())
        count += segment.Vertices.size();
    return count;
}

// Every vertex is found where it lies, by the index the edits kept up.
void CheckEveryVertexFound(const SegmentDocument &document)
{
    // Radius 0 lets only a vertex at distance zero answer. Only the pixel co-ordinates of the hit
    // are compared, so another vertex on the same pixel, even in another segment, also passes.
    for (std::size_t s = 0; s < document.SegmentCount(); ++s) {
        for (const Vertex &v : document.Segment(s).Vertices) {
            const std::optional<VertexHit> hit = document.NearestVertex(v.PixelX, v.PixelY, 0);
            QVERIFY2(hit, qPrintable(QString("nothing found at %1 in %2").arg(VertexText(v), DocumentText(document))));
            const Vertex &found = document.Segment(hit->Segment).Vertices[hit->Index];
            QCOMPARE(found.PixelX, v.PixelX);
            QCOMPARE(found.PixelY, v.PixelY);
        }
    }
}

// "1:x,y 0:x,y@mapX/mapY ...": the start flag, then the vertex as the document texts write it.
std::vector<JournalRecord> ParseRecords(const QString &text)
{
    std::vector<JournalRecord> records;
    for (const QString &word : text.split(' ', Qt::SkipEmptyParts)) {
        // The vertex is the text after the colon, so "0:5,5@1/2" gives the vertex "5,5@1/2".
        const Vertex v = ParseVertex(word.mid(word.indexOf(':') + 1));
        JournalRecord record;
        // The flag is the number before the colon and is cast to a byte. For example, "2:7,7"
        // gives a start flag of 2.
        record.StartFlag = static_cast<std::uint8_t>(word.left(word.indexOf(':')).toInt());
        record.PixelX = v.PixelX;
        record.PixelY = v.PixelY;
        record.MapX = v.MapX;
        record.MapY = v.MapY;
        records.push_back(record);
    }
    return records;
}

// Compares the records both with == and by their serialised form. The written form must therefore
// match too, which matters in rows such as "minus zero is another value".
void CompareRecords(const std::vector<JournalRecord> &actual, const std::vector<JournalRecord> &expected)
{
    // QCOMPARE returns from this helper when it fails, so the loop below never indexes past the
    // shorter vector.
    QCOMPARE(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i], expected[i]);
        QCOMPARE(actual[i].Serialise(), expected[i].Serialise());
    }
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the test
// of the same name.
class SegmentDocumentTest : public QObject {
    Q_OBJECT

private slots:
    void EachEditAndItsInverse_data();
    void EachEditAndItsInverse();
    void EditsThatDoNotFitChangeNothing_data();
    void EditsThatDoNotFitChangeNothing();
    void EveryInverseRestoresRandomDocuments();
    void JournalRecordsReadAndWrittenBack_data();
    void JournalRecordsReadAndWrittenBack();
    void FirstRecordWithoutStartFlagComesBackFlagged();
    void SegmentsWithoutVerticesAreRefused();
    void LengthAndArea_data();
    void LengthAndArea();
};

// Each row holds a starting document text, an edit, the text expected after the edit, and the
// inverse that InverseOf must report before the edit is applied.
void SegmentDocumentTest::EachEditAndItsInverse_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Edit>("inverse");

    // The unchanged second segment of Lines, added to the expectations of rows that change only
    // segment 0.
    const QString later = "; 20,20 30,20";
    QTest::newRow("append to the last segment") << Lines << Append(1, 40, 20)
        << "0,0 10,0 10,10 name=River code=R1; 20,20 30,20 40,20" << RemoveLast();
    QTest::newRow("append a new segment") << Lines << Append(2, 50, 50)
        << "0,0 10,0 10,10 name=River code=R1; 20,20 30,20; 50,50" << RemoveLast();
    // RemoveLast would take the document's last vertex, which is 30,20 in segment 1. A vertex
    // appended to segment 0 therefore lands at index 3 and is undone with Delete(0, 3).
    QTest::newRow("append continues an older segment") << Lines << Append(0, 0, 10)
        << "0,0 10,0 10,10 0,10 name=River code=R1" + later << Delete(0, 3);
    // The new vertex follows 10,10 and the segment stays closed, so its closing edge now runs from
    // 0,10 back to 0,0.
    QTest::newRow("append to a closed segment, before its closing edge") << Triangle << Append(0, 0, 10)
        << "0,0 10,0 10,10 0,10 closed" << RemoveLast();
    QTest::newRow("append the first vertex of an empty document") << "" << Append(0, 3, 4) << "3,4" << RemoveLast();

    QTest::newRow("remove the last vertex") << Lines << RemoveLast()
        << "0,0 10,0 10,10 name=River code=R1; 20,20" << Append(1, 30, 20);
    // A lone plain vertex takes its segment with it when removed. Append(1, ...) rebuilds it,
    // because an append at the segment count starts a new segment.
    QTest::newRow("remove a lone vertex, its segment with it") << "0,0 10,0; 5,5" << RemoveLast() << "0,0 10,0"
        << Append(1, 5, 5);
    // An Append would bring back only the vertex, not the name or the closed flag. The inverse is
    // therefore a whole InsertSegment carrying them.
    QTest::newRow("remove a lone named vertex: back as a whole segment") << "0,0; 5,5 name=Well" << RemoveLast()
        << "0,0" << InsertSegment(1, "5,5 name=Well");
    QTest::newRow("remove a lone closed vertex: back as a whole segment") << "5,5 closed" << RemoveLast() << ""
        << InsertSegment(0, "5,5 closed");
    QTest::newRow("remove the last vertex of a closed segment") << Triangle << RemoveLast() << "0,0 10,0 closed"
        << Append(0, 10, 10);

    // The inverse of a move carries the position the vertex had before it, here 10,0.
    QTest::newRow("move a vertex") << Lines << Move(0, 1, 12, 1)
        << "0,0 12,1 10,10 name=River code=R1" + later << Move(0, 1, 10, 0);
    QTest::newRow("move the first vertex of a closed segment") << Triangle << Move(0, 0, -5, -5)
        << "-5,-5 10,0 10,10 closed" << Move(0, 0, 0, 0);

    // Insert(s, i, ...) places the new vertex before vertex i. An index equal to the vertex count,
    // as in Insert(1, 2) on a two-vertex segment, puts it after the last vertex. The inverse
    // deletes at the same index.
    QTest::newRow("insert before the first vertex") << Lines << Insert(1, 0, 15, 20)
        << "0,0 10,0 10,10 name=River code=R1; 15,20 20,20 30,20" << Delete(1, 0);
    QTest::newRow("insert in the middle") << Lines << Insert(0, 2, 10, 5)
        << "0,0 10,0 10,5 10,10 name=River code=R1" + later << Delete(0, 2);
    QTest::newRow("insert after the last vertex") << Lines << Insert(1, 2, 40, 20)
        << "0,0 10,0 10,10 name=River code=R1; 20,20 30,20 40,20" << Delete(1, 2);

    // The inverse puts the deleted vertex back at its old index and position.
    QTest::newRow("delete the first vertex") << Lines << Delete(0, 0) << "10,0 10,10 name=River code=R1" + later
        << Insert(0, 0, 0, 0);
    QTest::newRow("delete the last vertex of a closed segment") << Triangle << Delete(0, 2) << "0,0 10,0 closed"
        << Insert(0, 2, 10, 10);

    // Inserting at 0 shifts the later segments up, and inserting at the segment count (2 here)
    // adds the segment at the end. Either way the inverse deletes at the same index.
    QTest::newRow("insert a segment first") << Lines << InsertSegment(0, "5,5 6,6 closed name=Pond")
        << "5,5 6,6 closed name=Pond; " + Lines << DeleteSegment(0);
    QTest::newRow("insert a segment last") << Lines << InsertSegment(2, "7,7") << Lines + "; 7,7" << DeleteSegment(2);
    QTest::newRow("delete a segment: back whole, attributes and all") << Lines << DeleteSegment(0) << "20,20 30,20"
        << InsertSegment(0, "0,0 10,0 10,10 name=River code=R1");

    // Split(0, 2) cuts at vertex 20,0, which both halves then hold. Join(0) merges segment 1 into
    // segment 0 and keeps one copy of the shared vertex.
    QTest::newRow("split: both halves keep the name and code")
        << "0,0 10,0 20,0 30,0 name=River code=R1; 5,5" << Split(0, 2) << Parted << Join(0);
    QTest::newRow("join what a split left") << Parted << Join(0) << "0,0 10,0 20,0 30,0 name=River code=R1; 5,5"
        << Split(0, 2);

    QTest::newRow("close") << Lines << SetClosed(1, true) << "0,0 10,0 10,10 name=River code=R1; 20,20 30,20 closed"
        << SetClosed(1, false);
    QTest::newRow("close a single vertex, as Close Polygon may") << "5,5" << SetClosed(0, true) << "5,5 closed"
        << SetClosed(0, false);
    QTest::newRow("open") << Triangle << SetClosed(0, false) << "0,0 10,0 10,10" << SetClosed(0, true);
    // Closing an already closed segment is accepted and changes nothing. Its inverse is the same
    // SetClosed(0, true).
    QTest::newRow("close what is closed: nothing changes") << Triangle << SetClosed(0, true) << Triangle
        << SetClosed(0, true);

    // The inverse restores the old name and code, both empty for a segment that had none.
    QTest::newRow("name and code") << Lines << SetAttributes(1, "Road", "B7")
        << "0,0 10,0 10,10 name=River code=R1; 20,20 30,20 name=Road code=B7" << SetAttributes(1, "", "");
    QTest::newRow("clear the name and code") << Lines << SetAttributes(0, "", "") << "0,0 10,0 10,10" + later
        << SetAttributes(0, "River", "R1");
}

// InverseOf is asked before Apply because it must read the document as it was before the edit.
// After the edit, the text, the point count, the vertex index and the journal records are all
// checked, the records against a fresh parse of the expected text. Applying the inverse must then
// give a document equal to the copy taken first.
void SegmentDocumentTest::EachEditAndItsInverse()
{
    QFETCH(QString, start);
    QFETCH(Edit, edit);
    QFETCH(QString, expected);
    QFETCH(Edit, inverse);

    SegmentDocument document = ParseDocument(start);
    const SegmentDocument before = document;
    QCOMPARE(document.InverseOf(edit), inverse);
    document.Apply(edit);
    QCOMPARE(DocumentText(document), expected);
    QCOMPARE(document.PointCount(), VerticesIn(document));
    CheckEveryVertexFound(document);
    CompareRecords(document.ToJournalRecords(), ParseDocument(expected).ToJournalRecords());

    document.Apply(inverse);
    QCOMPARE(document, before);
    QCOMPARE(document.PointCount(), VerticesIn(document));
    CheckEveryVertexFound(document);
}

// Each row is an edit that does not fit its document, with a piece of text the error message must
// contain.
void SegmentDocumentTest::EditsThatDoNotFitChangeNothing_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("why");

    // Lines has two segments, so an append to segment 2 would start a new one, and 3 is beyond
    // that.
    QTest::newRow("append beyond a new segment") << Lines << Append(3, 1, 1) << "there is no segment 3 to continue";
    QTest::newRow("remove from an empty document") << "" << RemoveLast() << "the document has no vertex";
    QTest::newRow("move in a segment not there") << Lines << Move(2, 0, 1, 1) << "there is no segment 2";
    QTest::newRow("move a vertex not there") << Lines << Move(0, 3, 1, 1) << "segment 0 has no vertex 3";
    // Segment 0 has three vertices, so index 3 inserts after the last one and index 4 is out of
    // range.
    QTest::newRow("insert past the end") << Lines << Insert(0, 4, 1, 1) << "cannot come before vertex 4";
    // RemoveLast may take a lone vertex, as the rows above show, but Delete refuses the only
    // vertex of a segment.
    QTest::newRow("delete the only vertex") << "0,0 10,0; 5,5" << Delete(1, 0) << "the only vertex of segment 1";
    QTest::newRow("delete a vertex not there") << Lines << Delete(1, 2) << "segment 1 has no vertex 2";
    QTest::newRow("insert a segment beyond the end") << Lines << InsertSegment(3, "1,1") << "at most at segment 2";
    QTest::newRow("insert a segment without vertices") << Lines << InsertSegment(0, "name=Empty")
        << "the segment has no vertex";
    QTest::newRow("delete a segment not there") << Lines << DeleteSegment(2) << "there is no segment 2";
    // Split needs a vertex strictly between the first and the last, which are 0 and 2 in segment 0
    // of Lines.
    QTest::newRow("split at the first vertex") << Lines << Split(0, 0) << "vertex 0 is not between the ends";
    QTest::newRow("split at the last vertex") << Lines << Split(0, 2) << "vertex 2 is not between the ends";
    QTest::newRow("split a closed segment") << "0,0 10,0 10,10 0,10 closed" << Split(0, 1) << "segment 0 is closed";
    QTest::newRow("join the last segment") << Lines << Join(1) << "segment 1 is the last segment";
    // Segment 0 of Lines ends on 10,10, but segment 1 begins on 20,20.
    QTest::newRow("join segments that do not meet") << Lines << Join(0) << "segment 1 does not begin on the last vertex";
    QTest::newRow("join a closed segment") << "0,0 10,0 closed; 10,0 20,0" << Join(0) << "a closed segment";
    QTest::newRow("join segments of other names") << "0,0 10,0 name=A; 10,0 20,0" << Join(0) << "different names";
    QTest::newRow("join a single vertex") << "0,0; 0,0 10,0" << Join(0) << "a single vertex";
    // Both vertices sit on pixel 10,0, but one has map co-ordinates 1/2. The join therefore
    // compares more than the pixel.
    QTest::newRow("join on a point that only looks the same") << "0,0 10,0@1/2; 10,0 20,0" << Join(0)
        << "does not begin on the last vertex";
    QTest::newRow("close a segment not there") << Lines << SetClosed(5, true) << "there is no segment 5";
    QTest::newRow("name a segment not there") << Lines << SetAttributes(2, "A", "B") << "there is no segment 2";
    // 42 is cast to an edit kind outside the ones the rows above use.
    QTest::newRow("an edit of no known kind") << Lines << MakeEdit(static_cast<EditKind>(42)) << "no known kind";
}

// Apply, InverseOf and Check must each raise DocumentEditError with the same message. Afterwards
// the document, its point count, its records and its index must be as they were.
void SegmentDocumentTest::EditsThatDoNotFitChangeNothing()
{
    QFETCH(QString, start);
    QFETCH(Edit, edit);
    QFETCH(QString, why);

    SegmentDocument document = ParseDocument(start);
    const SegmentDocument before = document;
    const std::vector<JournalRecord> recordsBefore = document.ToJournalRecords();
    // Returns the error message, or "(nothing raised)" when the action goes through. That text
    // contains no "why" row, so an edit that applies fails the contains check.
    const auto messageOf = [&](auto action) -> QString {
        try {
            action();
        } catch (const DocumentEditError &error) {
            return QString::fromStdString(error.what());
        }
        return "(nothing raised)";
    };
    const QString applied = messageOf([&] { document.Apply(edit); });
    QVERIFY2(applied.contains(why), qPrintable(applied));
    QCOMPARE(messageOf([&] { document.InverseOf(edit); }), applied);
    QCOMPARE(messageOf([&] { document.Check(edit); }), applied);
    // The document is compared only after all three attempts, so none of them may have changed it
    // even partly.
    QCOMPARE(document, before);
    QCOMPARE(document.PointCount(), before.PointCount());
    CompareRecords(document.ToJournalRecords(), recordsBefore);
    CheckEveryVertexFound(document);
}

// 24 seeds of 300 steps each make 7200 random edits. Each edit is applied, undone by its inverse,
// and applied again.
void SegmentDocumentTest::EveryInverseRestoresRandomDocuments()
{
    std::map<EditKind, int> kindsSeen;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        Randomness random(seed);
        SegmentDocument document = random.AnyDocument(6, 12);
        for (int step = 0; step < 300; ++step) {
            const Edit edit = random.AnyFittingEdit(document, 120);
            const SegmentDocument before = document;
            // The inverse is computed before Apply, while the document still holds what the edit
            // will change.
            const Edit inverse = document.InverseOf(edit);
            document.Apply(edit);
            // Kept so that applying the edit again, after the inverse, can be compared with the
            // first result.
            const SegmentDocument after = document;
            QCOMPARE(document.PointCount(), VerticesIn(document));

            document.Apply(inverse);
            QVERIFY2(document == before, qPrintable(QString("seed %1 step %2: %3 then %4 left %5, not %6")
                                                        .arg(seed)
                                                        .arg(step)
                                                        .arg(EditText(edit), EditText(inverse), DocumentText(document),
                                                             DocumentText(before))));
            QCOMPARE(document.PointCount(), before.PointCount());
            // And done again, as Redo does it: the same document as the first time.
            document.Apply(edit);
            QCOMPARE(document, after);
            ++kindsSeen[edit.Kind];
        }
    }
    // The kinds numbered 1 to 11 must each come up at least 50 times. For example, 7200 edits
    // spread evenly would give about 650 of each, so a generator that rarely produces some kind
    // fails here.
    for (int kind = 1; kind <= 11; ++kind)
        QVERIFY2(kindsSeen[static_cast<EditKind>(kind)] >= 50,
                 qPrintable(QString("%1 came up %2 times").arg(KindText(static_cast<EditKind>(kind))).arg(kindsSeen[static_cast<EditKind>(kind)])));
}

// Each row holds journal records as "flag:vertex" words and the document text they should read as.
void SegmentDocumentTest::JournalRecordsReadAndWrittenBack_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no record") << "" << "";
    QTest::newRow("one press") << "1:5,5" << "5,5";
    // A flag-0 record on the segment's first point, ending the segment, closes it instead of
    // adding a vertex.
    QTest::newRow("a press and Close Polygon") << "1:5,5 0:5,5" << "5,5 closed";
    // The pixel repeats the first point, but the map co-ordinates differ, so the record stays a
    // vertex.
    QTest::newRow("a second press on the pixel after a re-calibration") << "1:5,5 0:5,5@1/2" << "5,5 5,5@1/2";
    QTest::newRow("a closed polygon") << "1:0,0 0:10,0 0:10,10 0:0,0" << "0,0 10,0 10,10 closed";
    // Only the last record of a segment can close it. The middle 5,5 stays a vertex, and so does
    // the repeated 0,0 in the next row, because a record follows it.
    QTest::newRow("three of one point") << "1:5,5 0:5,5 0:5,5" << "5,5 5,5 closed";
    QTest::newRow("the first point again in the middle") << "1:0,0 0:10,0 0:0,0 0:20,0" << "0,0 10,0 0,0 20,0";
    // 0 and -0 as a map co-ordinate count as different points here, so no close is read.
    QTest::newRow("minus zero is another value") << "1:0,0@0/0 0:0,0@-0/0" << "0,0@0/0 0,0@-0/0";
    QTest::newRow("segments open, closed and single")
        << "1:0,0 0:10,0 1:20,0 0:30,0 0:20,0 1:40,0" << "0,0 10,0; 20,0 30,0 closed; 40,0";
    // The second record has flag 1, so it starts a segment instead of closing the first.
    QTest::newRow("two starts on one point") << "1:5,5 1:5,5" << "5,5; 5,5";
    QTest::newRow("a closed segment of one vertex, then more")
        << "1:5,5 0:5,5 1:6,6 0:7,7" << "5,5 closed; 6,6 7,7";
}

// JournalRecordCount must equal the number of records read, closing records included. For example,
// "1:5,5 0:5,5" is two records but one vertex. Writing the document back must give the records
// exactly.
void SegmentDocumentTest::JournalRecordsReadAndWrittenBack()
{
    QFETCH(QString, records);
    QFETCH(QString, expected);

    const std::vector<JournalRecord> journal = ParseRecords(records);
    const SegmentDocument document = SegmentDocument::FromJournal(journal);
    QCOMPARE(DocumentText(document), expected);
    QCOMPARE(document.JournalRecordCount(), journal.size());
    CompareRecords(document.ToJournalRecords(), journal);
    CheckEveryVertexFound(document);

    // Read a record at a time and in pieces, as a journal read in chunks.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        SegmentDocumentBuilder builder;
        for (std::size_t at = 0; at < journal.size(); at += chunk)
            builder.Add(journal.data() + at, std::min(chunk, journal.size() - at));
        const SegmentDocument pieced = builder.Finish();
        QCOMPARE(pieced, document);
        QCOMPARE(pieced.PointCount(), document.PointCount());
        // A second Finish returns an empty document, so the builder keeps nothing after the first
        // one.
        QCOMPARE(builder.Finish(), SegmentDocument());
    }
}

void SegmentDocumentTest::FirstRecordWithoutStartFlagComesBackFlagged()
{
    // Only the recovery of a damaged journal leaves such a first record: it still opens the
    // first segment, and any non-zero flag begins one.
    const std::vector<JournalRecord> journal = ParseRecords("0:5,5 0:6,6 2:7,7 0:8,8");
    const SegmentDocument document = SegmentDocument::FromJournal(journal);
    QCOMPARE(DocumentText(document), QString("5,5 6,6; 7,7 8,8"));
    // Both the leading flag 0 and the flag 2 are written back as 1.
    CompareRecords(document.ToJournalRecords(), ParseRecords("1:5,5 0:6,6 1:7,7 0:8,8"));
}

void SegmentDocumentTest::SegmentsWithoutVerticesAreRefused()
{
    std::vector<Segment> segments = ParseSegments("1,1 2,2");
    // A default Segment has no vertices, and constructing a document with it must throw.
    segments.emplace_back();
    QVERIFY_THROWS_EXCEPTION(DocumentEditError, SegmentDocument{segments});
}

// Length is in kilometres and area in square kilometres. For example, a 40-pixel square has sides
// of 1 km, giving a length of 4 and an area of 1.
void SegmentDocumentTest::LengthAndArea_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("area");

    // 40 pixels are one kilometre.
    QTest::newRow("closed square") << "0,0 40,0 40,40 0,40 closed" << 4.0 << 1.0;
    QTest::newRow("the square the other way round") << "0,40 40,40 40,0 0,0 closed" << 4.0 << 1.0;
    // Without the closing edge, only three sides are counted and no area.
    QTest::newRow("the square open") << "0,0 40,0 40,40 0,40" << 3.0 << 0.0;
    QTest::newRow("right triangle") << "0,0 40,0 0,40 closed" << 2.0 + std::sqrt(2.0) << 0.5;
    // The sides are 2, 1, 1, 1, 1 and 2 km, which sum to 8. The area is the 2 by 2 square less the
    // 1 by 1 notch, 3.
    QTest::newRow("concave L") << "0,0 80,0 80,40 40,40 40,80 0,80 closed" << 8.0 << 3.0;
    QTest::newRow("closed pair: there and back") << "0,0 40,0 closed" << 2.0 << 0.0;
    QTest::newRow("single vertex") << "5,5 closed" << 0.0 << 0.0;
    // Every pixel here is 0,0 while the map co-ordinates lie one unit apart, so the expected 4 and
    // 1 come from the map co-ordinates. The offsets of about a million put rounding to the test at
    // 1e-12.
    QTest::newRow("far from the origin")
        << "0,0@1000000.5/2000000.25 0,0@1000001.5/2000000.25 0,0@1000001.5/2000001.25 0,0@1000000.5/2000001.25 closed"
        << 4.0 << 1.0;
}

void SegmentDocumentTest::LengthAndArea()
{
    QFETCH(QString, segment);
    QFETCH(double, length);
    QFETCH(double, area);

    // A one-vertex segment goes first, so the measured segment is at index 1, not 0.
    const SegmentDocument document = ParseDocument("9,9; " + segment);
    QVERIFY2(std::fabs(document.SegmentLength(1) - length) < 1e-12, qPrintable(QString::number(document.SegmentLength(1), 'g', 17)));
    QVERIFY2(std::fabs(document.SegmentArea(1) - area) < 1e-12, qPrintable(QString::number(document.SegmentArea(1), 'g', 17)));
}

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(SegmentDocumentTest)
#include "tst_segmentdocument.moc"
