/*
 * Keeps one Row per segment, holding its fingerprint and its lazily measured length and area.
 * Rebuild refills the rows wholesale under a model reset. Refresh compares fingerprints to emit
 * only the remove, change and insert signals needed, and DisplayOf measures on demand. Edits leave
 * through AttributesEdited and come back through Refresh, so the rows follow the document, not the
 * editor.
 */
#include "segmentlist/SegmentListModel.h"

#include "app/text/FixedText.h"
#include "segmentlist/SegmentFingerprint.h"

#include <algorithm>
#include <limits>

namespace {

int RowsOf(std::size_t count)
{
    // Qt counts rows in int, so a larger count is clamped to INT_MAX rows, and segments past that
    // get no row.
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

const char *ColumnTitle(int column)
{
    switch (column) {
    case SegmentListModel::Number: return "Segment";
    case SegmentListModel::Points: return "Points";
    case SegmentListModel::Closed: return "Closed";
    case SegmentListModel::Length: return "Length";
    case SegmentListModel::Area: return "Area";
    case SegmentListModel::Name: return "Name";
    case SegmentListModel::Code: return "Code";
    default: return "";
    }
}

bool IsAttribute(int column) { return column == SegmentListModel::Name || column == SegmentListModel::Code; }

// Numbers line up on the right.
bool IsFigure(int column)
{
    return column == SegmentListModel::Number || column == SegmentListModel::Points
           || column == SegmentListModel::Length || column == SegmentListModel::Area;
}

} // namespace

SegmentListModel::SegmentListModel(const SegmentDocument *document, QObject *parent)
    : QAbstractTableModel(parent)
    , document_(document)
{
    Rebuild();
}

std::size_t SegmentListModel::SegmentCount() const
{
    // A null document counts as zero segments, so Rebuild and Refresh build no rows and never
    // dereference it.
    return document_ != nullptr ? document_->SegmentCount() : 0;
}

void SegmentListModel::Rebuild()
{
    const std::size_t count = static_cast<std::size_t>(RowsOf(SegmentCount()));
    // assign discards every old fingerprint together with its cached length and area.
    rows_.assign(count, Row {});
    for (std::size_t i = 0; i < count; ++i)
        rows_[i].Fingerprint = SegmentFingerprint(document_->Segment(i));
}

void SegmentListModel::SetDocument(const SegmentDocument *document)
{
    // The pointer swap and the Rebuild both sit inside the reset, so a view never pairs rows of
    // one document with segments of another.
    beginResetModel();
    document_ = document;
    Rebuild();
    endResetModel();
}

void SegmentListModel::Refresh()
{
    const std::size_t count = static_cast<std::size_t>(RowsOf(SegmentCount()));
    const std::size_t shown = rows_.size();
    // Surplus rows go first, from the end, so the scan below covers only rows that remain.
    if (count < shown) {
        beginRemoveRows({}, static_cast<int>(count), static_cast<int>(shown - 1));
        rows_.resize(count);
        endRemoveRows();
    }
    // The rows both had and have: a run of changed rows is one signal.
    const std::size_t kept = std::min(count, shown);
    // runStart equal to kept marks that no run is open; kept is never an index inside the loop.
    std::size_t runStart = kept;
    // Closes the open run before `end`. For example, with kept 7 and rows 2, 3 and 5 changed, it
    // emits one signal for rows 2 to 3 and one for row 5.
    auto endRun = [&](std::size_t end) {
        if (runStart < end)
            emit dataChanged(index(static_cast<int>(runStart), 0), index(static_cast<int>(end - 1), ColumnCount - 1));
        runStart = kept;
    };
    for (std::size_t i = 0; i < kept; ++i) {
        Row &row = rows_[i];
        const std::uint64_t fingerprint = SegmentFingerprint(document_->Segment(i));
        if (fingerprint == row.Fingerprint) {
            endRun(i);
            continue;
        }
        // The new fingerprint replaces the old one and the cached measures are cleared, so the
        // next display measures again.
        row = Row {fingerprint, std::nullopt, std::nullopt};
        if (runStart == kept)
            runStart = i;
    }
    endRun(kept);
    if (count > shown) {
        // Appended rows are fingerprinted before endInsertRows, so a view that fetches them at
        // once finds them ready.
        beginInsertRows({}, static_cast<int>(shown), static_cast<int>(count - 1));
        rows_.resize(count);
        for (std::size_t i = shown; i < count; ++i)
            rows_[i].Fingerprint = SegmentFingerprint(document_->Segment(i));
        endInsertRows();
    }
}

int SegmentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SegmentListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString SegmentListModel::MeasureText(double value)
{
    return QString::fromStdString(TrimLeading(FixedText(value, 0, 4)));
}

QVariant SegmentListModel::DisplayOf(std::size_t segment, int column) const
{
    const ::Segment &shown = document_->Segment(segment);
    const Row &row = rows_[segment];
    switch (column) {
    case Number:
        // Rows count from 0, but the user sees segments numbered from 1.
        return QVariant::fromValue<qulonglong>(segment + 1);
    case Points:
        return QVariant::fromValue<qulonglong>(shown.Vertices.size());
    case Closed:
        return shown.Closed ? QStringLiteral("closed") : QStringLiteral("open");
    case Length:
        // Measured on first display and then kept in the mutable cache until Refresh sees the
        // fingerprint change.
        if (!row.Length)
            row.Length = document_->SegmentLength(segment);
        return MeasureText(*row.Length);
    case Area:
        // An open segment shows no area, and none is ever computed for it.
        if (!shown.Closed)
            return QString();
        if (!row.Area)
            row.Area = document_->SegmentArea(segment);
        return MeasureText(*row.Area);
    case Name:
        return QString::fromStdString(shown.Name);
    case Code:
        return QString::fromStdString(shown.Code);
    default:
        return {};
    }
}

QVariant SegmentListModel::data(const QModelIndex &index, int role) const
{
    // Between a document change and Refresh there can be more rows than segments; such rows show
    // nothing instead of reading past the end.
    if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount()
        || index.column() >= ColumnCount || static_cast<std::size_t>(index.row()) >= SegmentCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return DisplayOf(static_cast<std::size_t>(index.row()), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(IsFigure(index.column()) ? Qt::AlignRight | Qt::AlignVCenter
                                                            : Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant SegmentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(ColumnTitle(section));
    if (role == Qt::ToolTipRole && (section == Length || section == Area))
        return QStringLiteral("In the calibration's map units");
    return {};
}

Qt::ItemFlags SegmentListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Editing is offered only while AttributesEdited holds a callable.
    if (index.isValid() && IsAttribute(index.column()) && AttributesEdited)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool SegmentListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !IsAttribute(index.column()) || !AttributesEdited
        || static_cast<std::size_t>(index.row()) >= SegmentCount())
        return false;
    const std::size_t segment = static_cast<std::size_t>(index.row());
    const ::Segment &before = document_->Segment(segment);
    // Copies are taken here because the callback may change the document, after which `before` can
    // no longer be read.
    std::string name = before.Name;
    std::string code = before.Code;
    const std::string text = value.toString().toStdString();
    (index.column() == Name ? name : code) = text;
    // An unchanged text skips the callback and the refresh, yet still returns true below.
    if (name != before.Name || code != before.Code) {
        AttributesEdited(segment, name, code);
        Refresh();
    }
    // The window may have refused the edit, or the segment may be gone.
    if (segment >= SegmentCount())
        return false;
    const ::Segment &after = document_->Segment(segment);
    // The document is read again, so the result is false when the window refused or altered the
    // text.
    return (index.column() == Name ? after.Name : after.Code) == text;
}
