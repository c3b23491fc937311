/*
 * Builds the segment table inside a dock and reports the user's row choices as segment numbers,
 * the row number being the segment number. The table selects single whole rows, and its selection
 * model drives RowChosen. SelectSegment changes that selection from code and sets selecting_
 * meanwhile, so RowChosen stays silent.
 */
#include "widgets/SegmentListDock.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

SegmentListDock::SegmentListDock(QAbstractItemModel *model, QWidget *parent)
    : QDockWidget(QStringLiteral("Segments"), parent)
    , table_(new QTableView(this))
{
    setObjectName(QStringLiteral("SegmentListDock"));
    table_->setObjectName(QStringLiteral("SegmentList"));
    table_->setModel(model);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    // The first column numbers the segments already. Rows of one height and columns sized by
    // hand: sizing to the contents would measure every one of 10^5 rows.
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    const int digit = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Ten digits' width per column, e.g. 70 pixels where '0' is 7 pixels wide; the last column
    // then stretches to the rest.
    for (int column = 0; column < model->columnCount(); ++column)
        table_->setColumnWidth(column, digit * 10);
    setWidget(table_);
    // The selection model is the one setModel created; setting another model later replaces it and
    // drops this connection.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SegmentListDock::RowChosen);
}

void SegmentListDock::RowChosen()
{
    if (selecting_)
        return;
    if (const auto segment = SelectedSegment())
        emit SegmentChosen(*segment);
}

std::optional<std::size_t> SegmentListDock::SelectedSegment() const
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    // Single selection gives at most one row.
    return static_cast<std::size_t>(rows.front().row());
}

void SegmentListDock::SelectSegment(std::optional<std::size_t> segment)
{
    QItemSelectionModel &selection = *table_->selectionModel();
    selecting_ = true;
    // No segment, or one past the model's last row, clears the selection instead.
    const QModelIndex row = segment && *segment < static_cast<std::size_t>(table_->model()->rowCount())
                                ? table_->model()->index(static_cast<int>(*segment), 0)
                                : QModelIndex();
    if (row.isValid()) {
        selection.setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table_->scrollTo(row);
    } else {
        selection.clearSelection();
    }
    selecting_ = false;
}
