// The segment list: its rows against a document of known segments (lengths and areas of
// shapes whose measures are known), an edit of a name or code in the table handed to the
// window's callback and shown once the document holds it, Refresh after the document changes,
// and the dock telling which row the user chose.

#include "document/SegmentDocument.h"
#include "segmentlist/SegmentListModel.h"
#include "widgets/SegmentListDock.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

Vertex At(double x, double y, int pixelX = 0, int pixelY = 0) { return Vertex {pixelX, pixelY, x, y}; }

Segment SegmentOf(bool closed, std::vector<Vertex> vertices, std::string name = {}, std::string code = {})
{
    Segment segment;
    segment.Vertices = std::move(vertices);
    segment.Closed = closed;
    segment.Name = std::move(name);
    segment.Code = std::move(code);
    return segment;
}

// 1: the 3-4-5 triangle closed (length 12, area 6); 2: the same two legs open (length 7, no
// area); 3: a single point; 4: a square of side 0.25 far from the origin (length 1, area
// 0.0625, which cancellation about zero would spoil); 5: a named line of a 5-12-13 and a
// 8-15-17 step (length 30).
std::vector<Segment> KnownSegments()
{
    return {
        SegmentOf(true, {At(0, 0, 1, 1), At(3, 0, 2, 1), At(3, 4, 2, 2)}),
        SegmentOf(false, {At(0, 0), At(3, 0), At(3, 4)}),
        SegmentOf(false, {At(251.5, 302.25)}),
        SegmentOf(true, {At(500000.25, 4000000.5), At(500000.5, 4000000.5), At(500000.5, 4000000.75),
                         At(500000.25, 4000000.75)}),
        SegmentOf(false, {At(10, 10), At(15, 22), At(23, 37)}, "Brücke über den Bach", "B-7"),
    };
}

QString Cell(const QAbstractItemModel &model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

// The rows a dataChanged spy saw, each signal as its first and last row; every signal spans
// all the columns.
std::vector<std::pair<int, int>> ChangedRows(const QSignalSpy &spy)
{
    std::vector<std::pair<int, int>> rows;
    for (const QList<QVariant> &signal : spy) {
        const auto topLeft = signal.at(0).value<QModelIndex>();
        const auto bottomRight = signal.at(1).value<QModelIndex>();
        if (topLeft.column() != 0 || bottomRight.column() != SegmentListModel::ColumnCount - 1)
            rows.emplace_back(-1, -1);
        else
            rows.emplace_back(topLeft.row(), bottomRight.row());
    }
    return rows;
}

// Opens the editor of `index` in `table`, types `text` over what it holds and presses Enter,
// as the user does.
bool TypeInto(QTableView &table, const QModelIndex &index, const QString &text)
{
    table.setCurrentIndex(index);
    table.edit(index);
    auto *editor = table.viewport()->findChild<QLineEdit *>();
    if (editor == nullptr)
        return false;
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes the editor in a queued call.
    QCoreApplication::processEvents();
    return table.viewport()->findChild<QLineEdit *>() == nullptr || !editor->isVisible();
}

} // namespace

class TestSegmentList : public QObject {
    Q_OBJECT
private slots:
    void rowsOfKnownSegments_data();
    void rowsOfKnownSegments();
    void headersAndEditableColumns();
    void editingInTheTableCallsBack_data();
    void editingInTheTableCallsBack();
    void refreshFollowsTheDocument();
    void refreshOfAnUnchangedDocumentSaysNothing();
    void choosingARowTellsTheWindow();
    void aSegmentChosenOnTheMapIsShown();
};

void TestSegmentList::rowsOfKnownSegments_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("closed");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("area"); // negative: the cell is blank
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("closed 3-4-5 triangle") << 0 << "3" << "closed" << 12.0 << 6.0 << "" << "";
    QTest::newRow("the same legs open") << 1 << "3" << "open" << 7.0 << -1.0 << "" << "";
    QTest::newRow("a single point") << 2 << "1" << "open" << 0.0 << -1.0 << "" << "";
    QTest::newRow("small square far out") << 3 << "4" << "closed" << 1.0 << 0.0625 << "" << "";
    QTest::newRow("named line") << 4 << "3" << "open" << 30.0 << -1.0 << "Brücke über den Bach" << "B-7";
}

// Every figure to 4 decimals: the texts are compared exactly, and read back within half a unit
// of the last decimal (5e-5) of the true measure.
void TestSegmentList::rowsOfKnownSegments()
{
    QFETCH(int, row);
    QFETCH(QString, points);
    QFETCH(QString, closed);
    QFETCH(double, length);
    QFETCH(double, area);
    QFETCH(QString, name);
    QFETCH(QString, code);
    const SegmentDocument document(KnownSegments());
    const SegmentListModel model(&document);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), 7);

    QCOMPARE(Cell(model, row, SegmentListModel::Number), QString::number(row + 1));
    QCOMPARE(Cell(model, row, SegmentListModel::Points), points);
    QCOMPARE(Cell(model, row, SegmentListModel::Closed), closed);
    const QString lengthText = Cell(model, row, SegmentListModel::Length);
    QCOMPARE(lengthText, QString::number(length, 'f', 4));
    QVERIFY(std::fabs(lengthText.toDouble() - length) <= 5e-5);
    const QString areaText = Cell(model, row, SegmentListModel::Area);
    if (area < 0) {
        QCOMPARE(areaText, QString());
    } else {
        QCOMPARE(areaText, QString::number(area, 'f', 4));
        QVERIFY(std::fabs(areaText.toDouble() - area) <= 5e-5);
    }
    QCOMPARE(Cell(model, row, SegmentListModel::Name), name);
    QCOMPARE(Cell(model, row, SegmentListModel::Code), code);
    QCOMPARE(Cell(model, row, SegmentListModel::Name, Qt::EditRole), name);
    // Figures on the right, words on the left.
    const auto alignment = [&](int column) {
        return Qt::Alignment(model.data(model.index(row, column), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    };
    QCOMPARE(alignment(SegmentListModel::Length), Qt::AlignRight);
    QCOMPARE(alignment(SegmentListModel::Name), Qt::AlignLeft);
    QVERIFY(!model.data(model.index(5, 0)).isValid());
}

void TestSegmentList::headersAndEditableColumns()
{
    const SegmentDocument document(KnownSegments());
    SegmentListModel model(&document);
    QStringList titles;
    for (int column = 0; column < model.columnCount(); ++column)
        titles << model.headerData(column, Qt::Horizontal).toString();
    QCOMPARE(titles, QStringList({"Segment", "Points", "Closed", "Length", "Area", "Name", "Code"}));

    // Without a window to apply them, names and codes are shown, not edited.
    for (int column = 0; column < model.columnCount(); ++column)
        QVERIFY(!(model.flags(model.index(0, column)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, SegmentListModel::Name), "lost"));
    QCOMPARE(document.Segment(0).Name, std::string());

    model.AttributesEdited = [](std::size_t, std::string, std::string) {};
    for (int column = 0; column < model.columnCount(); ++column) {
        const bool editable = column == SegmentListModel::Name || column == SegmentListModel::Code;
        QCOMPARE(bool(model.flags(model.index(0, column)) & Qt::ItemIsEditable), editable);
        QVERIFY(model.flags(model.index(0, column)) & Qt::ItemIsSelectable);
    }
    QVERIFY(!model.setData(model.index(0, SegmentListModel::Length), "99"));

    const SegmentListModel none(nullptr);
    QCOMPARE(none.rowCount(), 0);
}

void TestSegmentList::editingInTheTableCallsBack_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name"); // what the callback is to be given
    QTest::addColumn<QString>("code");
    QTest::newRow("a name for an unnamed segment") << 1 << int(SegmentListModel::Name) << "Mill lane" << "Mill lane" << "";
    QTest::newRow("a code beside a name kept") << 4 << int(SegmentListModel::Code) << "B-8" << "Brücke über den Bach" << "B-8";
    QTest::newRow("a name replaced, the code kept") << 4 << int(SegmentListModel::Name) << "Steg" << "Steg" << "B-7";
    QTest::newRow("a name taken away") << 4 << int(SegmentListModel::Name) << "" << "" << "B-7";
}

// The user types into the table; the model hands the segment and both texts to the window,
// which applies them to the document, and the row then shows them. A window that refuses the
// edit leaves the row as the document has it.
void TestSegmentList::editingInTheTableCallsBack()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QString, code);
    SegmentDocument document(KnownSegments());
    SegmentListModel model(&document);
    std::vector<std::tuple<std::size_t, std::string, std::string>> calls;
    bool refuse = false;
    model.AttributesEdited = [&](std::size_t segment, std::string newName, std::string newCode) {
        calls.emplace_back(segment, newName, newCode);
        if (!refuse)
            document.Apply(AttributesEdit(segment, newName, newCode));
    };
    QTableView table;
    table.setModel(&model);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(TypeInto(table, model.index(row, column), typed));
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(std::get<0>(calls[0]), std::size_t(row));
    QCOMPARE(QString::fromStdString(std::get<1>(calls[0])), name);
    QCOMPARE(QString::fromStdString(std::get<2>(calls[0])), code);
    QCOMPARE(Cell(model, row, SegmentListModel::Name), name);
    QCOMPARE(Cell(model, row, SegmentListModel::Code), code);
    QCOMPARE(ChangedRows(changed), (std::vector<std::pair<int, int>> {{row, row}}));

    // The same text again is no edit at all.
    QVERIFY(model.setData(model.index(row, column), typed));
    QCOMPARE(calls.size(), std::size_t(1));

    refuse = true;
    const Segment before = document.Segment(std::size_t(row));
    QVERIFY(!model.setData(model.index(row, column), typed + " (refused)"));
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(document.Segment(std::size_t(row)), before);
    QCOMPARE(Cell(model, row, column), typed);
}

// Segments added, moved, edited and taken away: the rows follow, measures are taken afresh for
// a changed segment only, and just the rows that changed are signalled.
void TestSegmentList::refreshFollowsTheDocument()
{
    SegmentDocument document(KnownSegments());
    SegmentListModel model(&document);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QCOMPARE(Cell(model, 1, SegmentListModel::Length), QString("7.0000")); // measured and kept

    // A new segment, as a press after New Segment makes it.
    Edit append;
    append.Kind = EditKind::AppendVertex;
    append.Segment = 5;
    append.Position = At(1, 1);
    document.Apply(append);
    model.Refresh();
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0].at(1).toInt(), 5);
    QCOMPARE(inserted[0].at(2).toInt(), 5);
    QCOMPARE(Cell(model, 5, SegmentListModel::Points), QString("1"));
    QCOMPARE(changed.size(), 0);

    // The open legs' last vertex moved from (3, 4) to (3, 8): length 3 + 8.
    Edit move;
    move.Kind = EditKind::MoveVertex;
    move.Segment = 1;
    move.Index = 2;
    move.Position = At(3, 8);
    document.Apply(move);
    model.Refresh();
    QCOMPARE(ChangedRows(changed), (std::vector<std::pair<int, int>> {{1, 1}}));
    QCOMPARE(Cell(model, 1, SegmentListModel::Length), QString("11.0000"));
    QCOMPARE(Cell(model, 0, SegmentListModel::Length), QString("12.0000"));

    // Closing it makes the triangle of legs 3 and 8: an area of 12.
    changed.clear();
    Edit close;
    close.Kind = EditKind::SetClosed;
    close.Segment = 1;
    close.Closed = true;
    document.Apply(close);
    model.Refresh();
    QCOMPARE(ChangedRows(changed), (std::vector<std::pair<int, int>> {{1, 1}}));
    QCOMPARE(Cell(model, 1, SegmentListModel::Closed), QString("closed"));
    QCOMPARE(Cell(model, 1, SegmentListModel::Area), QString("12.0000"));

    // A name given elsewhere (Edit > Undo of a list edit, say) shows too.
    changed.clear();
    document.Apply(AttributesEdit(3, "Pond", ""));
    model.Refresh();
    QCOMPARE(ChangedRows(changed), (std::vector<std::pair<int, int>> {{3, 3}}));
    QCOMPARE(Cell(model, 3, SegmentListModel::Name), QString("Pond"));

    // Segment 2 taken away: the last row goes, the rows from 2 on show their new segments.
    changed.clear();
    Edit remove;
    remove.Kind = EditKind::DeleteSegment;
    remove.Segment = 2;
    document.Apply(remove);
    model.Refresh();
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0].at(1).toInt(), 5);
    QCOMPARE(ChangedRows(changed), (std::vector<std::pair<int, int>> {{2, 4}}));
    QCOMPARE(Cell(model, 2, SegmentListModel::Name), QString("Pond"));
    QCOMPARE(Cell(model, 2, SegmentListModel::Length), QString("1.0000"));
    QCOMPARE(Cell(model, 3, SegmentListModel::Length), QString("30.0000"));
    QCOMPARE(Cell(model, 4, SegmentListModel::Points), QString("1"));
    QCOMPARE(reset.size(), 0);

    // Another document altogether.
    const SegmentDocument other;
    model.SetDocument(&other);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 0);
}

// No change, no signal; the smallest changes are seen.
void TestSegmentList::refreshOfAnUnchangedDocumentSaysNothing()
{
    SegmentDocument document(KnownSegments());
    SegmentListModel model(&document);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.Refresh();
    QCOMPARE(changed.size(), 0);

    // The smallest change of a map position: one unit in the last place.
    Edit nudge;
    nudge.Kind = EditKind::MoveVertex;
    nudge.Segment = 3;
    nudge.Index = 1;
    nudge.Position = document.Segment(3).Vertices[1];
    nudge.Position.MapY = std::nextafter(nudge.Position.MapY, 1e300);
    document.Apply(nudge);
    model.Refresh();
    QCOMPARE(ChangedRows(changed), (std::vector<std::pair<int, int>> {{3, 3}}));

    // A name moved into the code is a change though the texts together are the same.
    changed.clear();
    document.Apply(AttributesEdit(4, "Brücke über den Bac", "hB-7"));
    model.Refresh();
    QCOMPARE(ChangedRows(changed), (std::vector<std::pair<int, int>> {{4, 4}}));
    model.Refresh();
    QCOMPARE(changed.size(), 1);
}

// A click on a row, or a step to the next with the arrow key, tells which segment the user
// chose.
void TestSegmentList::choosingARowTellsTheWindow()
{
    SegmentDocument document(KnownSegments());
    SegmentListModel model(&document);
    SegmentListDock dock(&model);
    QCOMPARE(dock.objectName(), QString("SegmentListDock"));
    QCOMPARE(dock.windowTitle(), QString("Segments"));
    QTableView *table = dock.findChild<QTableView *>("SegmentList");
    QVERIFY(table != nullptr);
    QCOMPARE(table->model(), &model);
    dock.resize(700, 300);
    dock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dock));
    QSignalSpy chosen(&dock, &SegmentListDock::SegmentChosen);

    const QRect cell = table->visualRect(model.index(2, SegmentListModel::Length));
    QVERIFY(cell.isValid());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0].at(0).value<std::size_t>(), std::size_t(2));
    QCOMPARE(dock.SelectedSegment(), std::optional<std::size_t>(2));

    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen[1].at(0).value<std::size_t>(), std::size_t(3));

    // A segment added keeps the choice where it was.
    Edit append;
    append.Kind = EditKind::AppendVertex;
    append.Segment = 5;
    append.Position = At(1, 1);
    document.Apply(append);
    model.Refresh();
    QCOMPARE(dock.SelectedSegment(), std::optional<std::size_t>(3));
    QCOMPARE(chosen.size(), 2);
}

// What the map chose is shown, scrolled into view, and not told back to the window.
void TestSegmentList::aSegmentChosenOnTheMapIsShown()
{
    std::vector<Segment> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(SegmentOf(false, {At(i, 0), At(i, 1)}));
    const SegmentDocument document(std::move(many));
    SegmentListModel model(&document);
    SegmentListDock dock(&model);
    dock.resize(500, 300);
    dock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dock));
    QSignalSpy chosen(&dock, &SegmentListDock::SegmentChosen);
    QTableView &table = dock.Table();

    dock.SelectSegment(1500);
    QCOMPARE(dock.SelectedSegment(), std::optional<std::size_t>(1500));
    QVERIFY(table.viewport()->rect().contains(table.visualRect(model.index(1500, 0))));
    dock.SelectSegment(std::nullopt);
    QCOMPARE(dock.SelectedSegment(), std::nullopt);
    dock.SelectSegment(7);
    QCOMPARE(dock.SelectedSegment(), std::optional<std::size_t>(7));
    dock.SelectSegment(2000); // no such segment: nothing chosen
    QCOMPARE(dock.SelectedSegment(), std::nullopt);
    QCOMPARE(chosen.size(), 0);
}

QTEST_MAIN(TestSegmentList)
#include "tst_segmentlist.moc"
