#pragma once
// The segment list beside the map: a table with a row for each segment of the document, the
// row of segment i being row i of the model it is given (SegmentListModel). Choosing a row tells
// the window which segment to show on the map; a segment chosen on the map is shown chosen here,
// without that being told back.

#include <QDockWidget>

#include <cstddef>
#include <optional>

class QAbstractItemModel;
class QTableView;

class SegmentListDock : public QDockWidget {
    Q_OBJECT

public:
    // `model` is not owned; the table shows it from now on.
    explicit SegmentListDock(QAbstractItemModel *model, QWidget *parent = nullptr);

    // Chooses the row of `segment` and brings it into view, or chooses none; SegmentChosen is
    // not emitted for it.
    void SelectSegment(std::optional<std::size_t> segment);
    // The segment whose row is chosen, if any.
    std::optional<std::size_t> SelectedSegment() const;

    QTableView &Table() const { return *table_; }

signals:
    // The user chose the row of `segment` (from 0).
    void SegmentChosen(std::size_t segment);

private:
    void RowChosen();

    QTableView *table_;
    bool selecting_ = false; // SelectSegment at work: the choice is the map's, not the user's
};
