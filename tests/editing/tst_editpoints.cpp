// Edit Points and snapping in the real window: two neighbouring squares digitized with a shared
// edge traced along meet vertex for vertex, to the bit, on the map and in the boundary file; a
// vertex dragged, put in on a line, put down by a second press and deleted is drawn where it
// went and gone from where it was; Undo and Redo take back and bring again every step, to any
// depth and through each of their routes; a snapped press on a neighbour's line shares its
// vertex, and one Undo takes both back.

#include "calibration/CalibrationModel.h"
#include "companion/CompanionFile.h"
#include "digitizing/DocumentCommands.h"
#include "export/BoundaryLines.h"
#include "export/BoundarySave.h"
#include "segmentlist/SegmentListModel.h"
#include "support/FileBytes.h"
#include "support/TestPrinters.h"
#include "support/WindowFixture.h"
#include "widgets/SegmentListDock.h"

#include "document/DocumentTesting.h"

#include <QTableView>
#include <QtTest>

#include <bit>

using namespace WindowFixture;

namespace {

constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb White = qRgb(255, 255, 255);

std::string FixedDay()
{
    return "18/12/2026";
}


bool SameBits(const Vertex &a, const Vertex &b)
{
    return a.PixelX == b.PixelX && a.PixelY == b.PixelY
           && std::bit_cast<std::uint64_t>(a.MapX) == std::bit_cast<std::uint64_t>(b.MapX)
           && std::bit_cast<std::uint64_t>(a.MapY) == std::bit_cast<std::uint64_t>(b.MapY);
}

JournalRecord RecordOf(const Vertex &v)
{
    return {0, v.PixelX, v.PixelY, v.MapX, v.MapY};
}

// The point lines of a boundary file, by segment: the header's five lines and the separators
// left out.
std::vector<QStringList> PointSections(const QByteArray &bytes)
{
    const QStringList lines = QString::fromLatin1(bytes).split("\r\n");
    std::vector<QStringList> sections(1);
    for (qsizetype i = 5; i < lines.size(); ++i) {
        if (lines[i] == "-1")
            sections.emplace_back();
        else if (!lines[i].isEmpty())
            sections.back() << lines[i];
    }
    sections.pop_back(); // after the closing separator
    return sections;
}

// What Save writes for `document`'s points, section by section.
std::vector<QStringList> SectionsOf(const SegmentDocument &document)
{
    std::vector<QStringList> sections;
    for (const JournalRecord &record : document.ToJournalRecords()) {
        if (record.StartsSegment() || sections.empty())
            sections.emplace_back();
        sections.back() << QString::fromStdString(PointLine(record, false));
    }
    return sections;
}

QString Text(const SegmentDocument &document)
{
    return DocumentTesting::DocumentText(document);
}

} // namespace

class TestEditPoints : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { BoundaryDate = FixedDay; }
    void init();
    void cleanup();
    void neighboursMeetExactly();
    void editsAreDrawnAndUndoneToAnyDepth_data();
    void editsAreDrawnAndUndoneToAnyDepth();
    void snappedPressOnALineSharesItsVertex();
    void undoBelowTheDocumentLeavesTheJournal();
    void undoOfClosingOrOpening_data();
    void undoOfClosingOrOpening();
    void reopenedWorkSavesTheSameAndUndoesItsEdits();
    void segmentListNamesAndChooses();

private:
    // The map position the calibration gives pixel (x, y), as a press there would have it.
    Vertex At(int x, int y);
    const SegmentDocument &Document() { return window_->State().Document.Document(); }
    void Drag(QPoint from, QPoint to);
    // A closed square A from (100, 100) to (200, 200) with a vertex half-way down its right
    // side, then B to its right, begun on A's top right corner by a snapped press and traced
    // down A's right side by pointing at its bottom right corner.
    void DrawNeighbours();

    ScriptedPrompts prompts_;
    std::unique_ptr<TDigitizer> window_;
};

void TestEditPoints::init()
{
    prompts_ = ScriptedPrompts();
    window_ = ShowWindow(prompts_);
    QVERIFY(window_);
    prompts_.OpenAnswers = {WriteBitmap("sheet.bmp", 400, 300)};
    window_->Open1Click();
    // Scales and slopes of no round numbers, so that an equal map position is no accident.
    prompts_.CoordinateAnswers = {{true, "250", "300.25", false}, {true, "280.5", "325.75", false}};
    window_->CalibrateClick();
    for (const auto &[x, y] : {std::pair{20, 280}, {380, 21}, {21, 20}, {379, 281}})
        PressOnMap(*window_, x, y);
    QVERIFY(window_->State().Calibrated);
    prompts_.Log.clear();
}

void TestEditPoints::cleanup()
{
    window_.reset();
}

Vertex TestEditPoints::At(int x, int y)
{
    Vertex v{x, y, 0, 0};
    PixelToMap(window_->State(), window_->Picture().Height(), x, y, v.MapX, v.MapY);
    return v;
}

void TestEditPoints::Drag(QPoint from, QPoint to)
{
    SendToMap(*window_, QEvent::MouseButtonPress, from.x(), from.y(), Qt::LeftButton);
    MoveOnMap(*window_, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
    MoveOnMap(*window_, to.x(), to.y());
    SendToMap(*window_, QEvent::MouseButtonRelease, to.x(), to.y(), Qt::LeftButton);
}

void TestEditPoints::DrawNeighbours()
{
    window_->Points1Click();
    for (const auto &[x, y] : {std::pair{100, 100}, {200, 100}, {200, 150}, {200, 200}, {100, 200}})
        PressOnMap(*window_, x, y);
    window_->ClosePolygon1Click();
    // The setting outlives a window: on, whatever an earlier test left.
    if (!window_->Widgets().Snapping1->isChecked())
        window_->Widgets().Snapping1->trigger();
    QVERIFY(window_->Widgets().Snapping1->isChecked());
    PressOnMap(*window_, 203, 97); // by A's top right corner
    PressOnMap(*window_, 202, 203); // by A's bottom right corner: along A's right side
    PressOnMap(*window_, 300, 200);
    PressOnMap(*window_, 300, 100);
    window_->ClosePolygon1Click();
    QVERIFY(prompts_.Log.empty());
    QCOMPARE(Document().SegmentCount(), std::size_t(2));
}

void TestEditPoints::neighboursMeetExactly()
{
    DrawNeighbours();
    if (QTest::currentTestFailed())
        return;
    const Segment &a = Document().Segment(0);
    const Segment &b = Document().Segment(1);
    QCOMPARE(Text(Document()).count("closed"), 2);
    QCOMPARE(b.Vertices.size(), std::size_t(5));
    // B's first three vertices are A's right side, the traced one between the corners too.
    for (std::size_t i = 0; i < 3; ++i)
        QVERIFY2(SameBits(b.Vertices[i], a.Vertices[i + 1]), qPrintable(Text(Document())));
    QVERIFY(SameBits(a.Vertices[2], At(200, 150)));
    QVERIFY(SameBits(b.Vertices[3], At(300, 200)));
    // Nothing edited: the journal holds the document's records exactly.
    const QByteArray journal = FileBytes::Get(QString::fromStdString(window_->State().WorkDir + "digtemp.$$$"));
    QByteArray records;
    for (const JournalRecord &record : Document().ToJournalRecords()) {
        const auto bytes = record.Serialise();
        records.append(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    }
    QCOMPARE(journal, records);

    const QString boundary = QDir::current().absoluteFilePath("squares.bdy");
    prompts_.SaveAnswers = {boundary.toStdString()};
    window_->SaveAs1Click();
    QVERIFY(prompts_.ErrorBoxes.empty());
    const std::vector<QStringList> sections = PointSections(FileBytes::Get(boundary));
    QCOMPARE(sections.size(), std::size_t(2));
    QCOMPARE(sections[0].size(), 6); // five vertices and the closing copy
    QCOMPARE(sections[1].size(), 6);
    QCOMPARE(sections[1].mid(0, 3), sections[0].mid(1, 3));
    QCOMPARE(sections[1].back(), sections[0][1]); // B closes on A's corner
    QCOMPARE(sections[0][2], QString::fromStdString(PointLine(RecordOf(At(200, 150)), false)));
}

void TestEditPoints::editsAreDrawnAndUndoneToAnyDepth_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("Ctrl+Z and Ctrl+Y") << "Ctrl+Y";
    QTest::newRow("Ctrl+Z and Ctrl+Shift+Z") << "Ctrl+Shift+Z";
    QTest::newRow("the Edit menu's commands") << "menu";
}

void TestEditPoints::editsAreDrawnAndUndoneToAnyDepth()
{
    QFETCH(QString, route);
    const auto undo = [&] {
        if (route == "menu")
            window_->Undo1Click();
        else
            QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    };
    const auto redo = [&] {
        if (route == "menu")
            window_->Redo1Click();
        else if (route == "Ctrl+Y")
            QTest::keyClick(window_.get(), Qt::Key_Y, Qt::ControlModifier);
        else
            QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    };
    DrawNeighbours();
    if (QTest::currentTestFailed())
        return;
    const MapPicture &picture = window_->Picture();
    std::vector<SegmentDocument> states{Document()};
    const std::int32_t records = window_->State().JournalFile.CountPoints();

    window_->Widgets().EditPoints1->trigger();
    QVERIFY(window_->Editing().On());

    // A's top left corner dragged up and left: its two lines are drawn afresh.
    Drag({101, 101}, {70, 60});
    QVERIFY2(SameBits(Document().Segment(0).Vertices[0], At(70, 60)), qPrintable(Text(Document())));
    QCOMPARE(Document().Segment(0).Vertices.size(), std::size_t(5));
    QCOMPARE(picture.Pixel(135, 80), Red); // to the top right corner
    QCOMPARE(picture.Pixel(85, 130), Red); // the closing line from the bottom left corner
    QCOMPARE(picture.Pixel(150, 100), White); // where the top side ran
    QCOMPARE(picture.Pixel(100, 150), White); // and the left side
    QCOMPARE(picture.Pixel(97, 100), White); // and the start marker about the old corner
    states.push_back(Document());

    // A press on A's bottom side puts a vertex there, taken up; a second press puts it down.
    PressOnMap(*window_, 150, 202);
    QCOMPARE(Document().Segment(0).Vertices.size(), std::size_t(6));
    QVERIFY(SameBits(Document().Segment(0).Vertices[4], At(150, 200)));
    QVERIFY(window_->Editing().Holding());
    states.push_back(Document());
    PressOnMap(*window_, 150, 240);
    QVERIFY(SameBits(Document().Segment(0).Vertices[4], At(150, 240)));
    QCOMPARE(picture.Pixel(175, 220), Red);
    QCOMPARE(picture.Pixel(125, 220), Red);
    QCOMPARE(picture.Pixel(150, 200), White);
    states.push_back(Document());

    // The vertex half-way down the shared side, taken out of A: B's line still runs there.
    PressOnMap(*window_, 201, 151);
    QCOMPARE(window_->Editing().ChosenSegment(), std::optional<std::uint32_t>(0));
    window_->Widgets().DeleteVertex1->trigger();
    QCOMPARE(Document().Segment(0).Vertices.size(), std::size_t(5));
    QCOMPARE(Document().Segment(1).Vertices.size(), std::size_t(5));
    QVERIFY(SameBits(Document().Segment(1).Vertices[1], At(200, 150)));
    QCOMPARE(picture.Pixel(200, 125), Red);
    states.push_back(Document());
    QVERIFY(prompts_.Log.empty());

    // Back step by step to the squares as drawn, and one more: the documented Undo of B's
    // closing, which leaves the journal.
    for (std::size_t i = states.size() - 1; i-- > 0;) {
        undo();
        QVERIFY2(Document() == states[i], qPrintable(QString("undo to %1: %2").arg(i).arg(Text(Document()))));
    }
    QCOMPARE(picture.Pixel(150, 100), Red);
    QCOMPARE(picture.Pixel(135, 80), White);
    QCOMPARE(picture.Pixel(150, 240), White);
    QCOMPARE(window_->State().JournalFile.CountPoints(), records);
    undo();
    QVERIFY(!Document().Segment(1).Closed);
    QCOMPARE(window_->State().JournalFile.CountPoints(), records - 1);

    // And forward again to the last edit, B closed once more.
    redo();
    QVERIFY(Document() == states[0]);
    for (std::size_t i = 1; i < states.size(); ++i) {
        redo();
        QVERIFY2(Document() == states[i], qPrintable(QString("redo to %1: %2").arg(i).arg(Text(Document()))));
    }
    redo(); // nothing more to bring back
    QVERIFY(Document() == states.back());
    QVERIFY(!window_->Widgets().Redo1->isEnabled());
    QCOMPARE(picture.Pixel(135, 80), Red);
    QCOMPARE(picture.Pixel(150, 100), White);
    QCOMPARE(picture.Pixel(175, 220), Red);

    // Save writes the document the edits made, not the journal.
    const QString boundary = QDir::current().absoluteFilePath("edited.bdy");
    prompts_.SaveAnswers = {boundary.toStdString()};
    window_->SaveAs1Click();
    QVERIFY(prompts_.ErrorBoxes.empty());
    QCOMPARE(PointSections(FileBytes::Get(boundary)), SectionsOf(states.back()));
}

void TestEditPoints::snappedPressOnALineSharesItsVertex()
{
    DrawNeighbours();
    if (QTest::currentTestFailed())
        return;
    const SegmentDocument squares = Document();
    PressOnMap(*window_, 250, 203); // by the middle of B's bottom side
    QCOMPARE(Document().SegmentCount(), std::size_t(3));
    const Segment &b = Document().Segment(1);
    QCOMPARE(b.Vertices.size(), std::size_t(6));
    QVERIFY(SameBits(b.Vertices[3], At(250, 200)));
    QVERIFY(SameBits(Document().Segment(2).Vertices[0], b.Vertices[3]));
    const SegmentDocument shared = Document();

    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY2(Document() == squares, qPrintable(Text(Document())));
    QTest::keyClick(window_.get(), Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(Document() == shared);

    // A's bottom left corner dragged by the shared vertex, with snapping on, takes it to the bit.
    window_->Widgets().EditPoints1->trigger();
    QVERIFY(window_->Editing().On());
    Drag({100, 200}, {247, 203});
    QCOMPARE(Document().Segment(0).Vertices.size(), std::size_t(5));
    QVERIFY2(SameBits(Document().Segment(0).Vertices[4], Document().Segment(1).Vertices[3]),
             qPrintable(Text(Document())));
    QVERIFY(prompts_.Log.empty());
}

// A snapped press on a line, undone, leaves its record in the journal; the points before it are
// then taken back in the document alone. With the document empty, Undo has nothing more to take:
// the journal's records are none of the document's points, and stay.
void TestEditPoints::undoBelowTheDocumentLeavesTheJournal()
{
    if (!window_->Widgets().Snapping1->isChecked())
        window_->Widgets().Snapping1->trigger();
    window_->Points1Click();
    PressOnMap(*window_, 100, 100);
    PressOnMap(*window_, 200, 100);
    window_->Points1Click();
    PressOnMap(*window_, 150, 103); // on the line: the point is put into it too
    QCOMPARE(Document().Segment(0).Vertices.size(), std::size_t(3));
    const SegmentDocument shared = Document();
    const std::int32_t records = window_->State().JournalFile.CountPoints();
    QCOMPARE(records, 3);

    for (const std::size_t segments : {std::size_t(1), std::size_t(1), std::size_t(0)}) {
        window_->Undo1Click();
        QCOMPARE(Document().SegmentCount(), segments);
    }
    window_->Undo1Click();
    QCOMPARE(Document().SegmentCount(), std::size_t(0));
    QCOMPARE(window_->State().JournalFile.CountPoints(), records);
    for (int i = 0; i < 3; ++i)
        window_->Redo1Click();
    QVERIFY2(Document() == shared, qPrintable(Text(Document())));
    QVERIFY(prompts_.ErrorBoxes.empty());
}

void TestEditPoints::undoOfClosingOrOpening_data()
{
    QTest::addColumn<QString>("before"); // P x,y: a press; C Close Polygon; N New Segment; U Undo; R Redo
    QTest::newRow("an earlier segment") << "P 100,100 P 200,100 P 200,200 C P 300,250 P 350,250";
    QTest::newRow("the only segment, of one point") << "P 150,150";
    QTest::newRow("the last segment, its closing brought back by Redo") << "P 100,100 P 200,100 P 200,200 C U R";
}

// Closing or opening a segment in Edit Points is an edit: Undo takes it back and leaves the
// journal as it is.
void TestEditPoints::undoOfClosingOrOpening()
{
    QFETCH(QString, before);
    if (window_->Widgets().Snapping1->isChecked())
        window_->Widgets().Snapping1->trigger();
    window_->Points1Click();
    const QStringList words = before.split(' ');
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] == "P") {
            const QStringList xy = words[++i].split(',');
            PressOnMap(*window_, xy[0].toInt(), xy[1].toInt());
        } else if (words[i] == "C") {
            window_->ClosePolygon1Click();
        } else if (words[i] == "U") {
            window_->Undo1Click();
        } else if (words[i] == "R") {
            window_->Redo1Click();
        }
    }
    if (!window_->State().SegmentStart)
        window_->Points1Click();
    const SegmentDocument drawn = Document();
    const std::int32_t records = window_->State().JournalFile.CountPoints();
    const Vertex first = drawn.Segment(0).Vertices.front();
    window_->Widgets().EditPoints1->trigger();
    PressOnMap(*window_, first.PixelX, first.PixelY);
    window_->Widgets().CloseOrOpenSegment1->trigger();
    QCOMPARE(Document().Segment(0).Closed, !drawn.Segment(0).Closed);

    window_->Undo1Click();
    QCOMPARE(window_->State().JournalFile.CountPoints(), records);
    QVERIFY2(Document() == drawn, qPrintable(Text(Document())));
}

// Going on another day: File > Open of the boundary file of an edited session brings back its
// segments with their names and codes and its undo history, so that Save writes the very file
// again and Undo takes back the first session's edits one by one, as the first session would.
void TestEditPoints::reopenedWorkSavesTheSameAndUndoesItsEdits()
{
    DrawNeighbours();
    if (QTest::currentTestFailed())
        return;
    window_->Widgets().EditPoints1->trigger();
    Drag({101, 101}, {70, 60});
    ApplyDocumentEdits(window_->Context(), {AttributesEdit(0, "Parcel 12", "P")});
    ApplyDocumentEdits(window_->Context(), {AttributesEdit(1, "Parcel 13", "P")});
    PressOnMap(*window_, 150, 202); // a vertex on A's bottom side, put down below it
    PressOnMap(*window_, 150, 240);
    Drag({300, 100}, {320, 90});
    const QString boundary = QDir::current().absoluteFilePath("parcels.bdy");
    prompts_.SaveAnswers = {boundary.toStdString()};
    window_->SaveAs1Click();
    QVERIFY(prompts_.ErrorBoxes.empty());
    const QByteArray saved = FileBytes::Get(boundary);
    QCOMPARE(PointSections(saved), SectionsOf(Document()));

    ScriptedPrompts prompts;
    auto reopened = ShowWindow(prompts);
    QVERIFY(reopened);
    prompts.OpenAnswers = {boundary.toStdString()};
    reopened->Open1Click();
    QCOMPARE(prompts.Log, std::vector<std::string>{"Open dialog"});
    const SegmentDocument &again = reopened->State().Document.Document();
    QVERIFY2(again == Document(), qPrintable(Text(again)));
    QCOMPARE(again.Segment(1).Name, std::string("Parcel 13"));
    QVERIFY(reopened->State().Saved);
    QFile::remove(boundary);
    reopened->Save1Click();
    QVERIFY(prompts.ErrorBoxes.empty());
    QCOMPARE(FileBytes::Get(boundary), saved);

    // Undo in both, step by step: first B's corner moved back, then the vertex put in on A's
    // bottom side, then the names, then A's corner.
    for (int step = 1; step <= 5; ++step) {
        window_->Undo1Click();
        reopened->Undo1Click();
        QVERIFY2(again == Document(),
                 qPrintable(QString("Undo %1: %2, not %3").arg(step).arg(Text(again), Text(Document()))));
        if (step == 1)
            QVERIFY(SameBits(again.Segment(1).Vertices.back(), At(300, 100)));
    }
    QVERIFY(again.Segment(0).Name.empty() && again.Segment(1).Name.empty());
    QVERIFY(SameBits(again.Segment(0).Vertices[0], At(70, 60)));
    QVERIFY(prompts.ErrorBoxes.empty() && prompts_.ErrorBoxes.empty());
    QVERIFY(!reopened->State().Saved);
    reopened->Save1Click();
    const QByteArray undone = FileBytes::Get(boundary);
    QCOMPARE(PointSections(undone), SectionsOf(Document()));
    QVERIFY(undone != saved);
    QCOMPARE(ReadCompanionFile(CompanionPathFor(boundary.toStdString())).Segments, Document().Segments());
}

// The segment list in the window: shown from the View menu, a row for each segment; a name typed
// there is an edit of its own (Undo takes it back), and a row chosen is the segment chosen in
// Edit Points.
void TestEditPoints::segmentListNamesAndChooses()
{
    DrawNeighbours();
    if (QTest::currentTestFailed())
        return;
    QAction *show = window_->findChild<QAction *>(QStringLiteral("SegmentList1"));
    QVERIFY(show != nullptr);
    show->trigger();
    SegmentListDock &list = window_->SegmentList();
    QTRY_VERIFY(list.isVisible());
    QAbstractItemModel &rows = *list.Table().model();
    QCOMPARE(rows.rowCount(), 2);

    QVERIFY(rows.setData(rows.index(1, SegmentListModel::Name), QStringLiteral("Field 7")));
    QCOMPARE(Document().Segment(1).Name, std::string("Field 7"));
    QCOMPARE(rows.data(rows.index(1, SegmentListModel::Name)).toString(), QStringLiteral("Field 7"));
    QVERIFY(!window_->State().Saved);
    window_->Undo1Click();
    QCOMPARE(Document().Segment(1).Name, std::string());
    QCOMPARE(rows.data(rows.index(1, SegmentListModel::Name)).toString(), QString());

    window_->Points1Click(); // no segment under way: Edit Points may start
    emit list.SegmentChosen(0);
    QVERIFY(window_->Editing().On());
    QCOMPARE(window_->Editing().ChosenSegment(), std::optional<std::uint32_t>(0));
    QCOMPARE(list.SelectedSegment(), std::optional<std::size_t>(0));
}

QTEST_MAIN(TestEditPoints)
#include "tst_editpoints.moc"
