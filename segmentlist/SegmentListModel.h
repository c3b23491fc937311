#pragma once
// The segment list: a row for each segment of the document, in the document's order, with its
// number, points, closure, length and area in map units, and the name and code the user gives
// it. The model shows the document and never changes it: an edit of a name or code is handed
// to AttributesEdited, for the window to apply as an edit of the document (and its log), after
// which the row shows what the document then holds.
//
// Built for documents of 10^5 segments: a length or area is computed when a row is shown, and
// kept until that segment changes; Refresh finds the rows that changed by a fingerprint of
// each segment, without measuring any.

#include "document/SegmentDocument.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class SegmentListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Number, Points, Closed, Length, Area, Name, Code, ColumnCount };

    // `document` (not owned, may be null for none) must outlive the model or be replaced first.
    explicit SegmentListModel(const SegmentDocument *document, QObject *parent = nullptr);

    // Brings the rows in line with the document after it changed: rows added or taken away at
    // the end for a change in the number of segments, dataChanged for each run of rows whose
    // segment is no longer what the row showed.
    void Refresh();
    // Shows another document (or none): the rows are reset.
    void SetDocument(const SegmentDocument *document);

    // Called by setData with the segment (from 0) and the name and code it is to have; without
    // it the names and codes cannot be edited. It is called from the table's editor, inside the
    // event loop: it must not raise (the window runs the edit under its guard).
    std::function<void(std::size_t segment, std::string name, std::string code)> AttributesEdited;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Hands the edit to AttributesEdited, then refreshes; true when the document then holds the
    // text given.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The texts the Length and Area columns show: map units to 4 decimals.
    static QString MeasureText(double value);

private:
    struct Row {
        std::uint64_t Fingerprint = 0;
        // Measured when first shown, forgotten when the segment changes.
        mutable std::optional<double> Length;
        mutable std::optional<double> Area;
    };

    void Rebuild();
    QVariant DisplayOf(std::size_t segment, int column) const;
    std::size_t SegmentCount() const;

    const SegmentDocument *document_;
    std::vector<Row> rows_;
};
