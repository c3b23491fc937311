/*
 * A modal picker of coordinate systems of one kind, geographic or projected as KindForUnits
 * decides from the units. Each change of the search text rebuilds the list. An unknown-grid row
 * always comes first. An empty search then adds the current and recent systems, followed by
 * database matches up to ListedAtMost and a note row when more match. A query that matches nothing
 * adds a row describing the typed text itself. Rows carry their kind, definition and mark as item
 * data, and Choice reads these back from the current row after exec. OK is enabled, and accept
 * proceeds, only while the current row is selectable.
 */
#include "calibration/CoordinateSystemDlg.h"

#include "crs/RecentCoordinateSystems.h"
#include "errors/Errors.h"
#include "widgets/CentreOnScreen.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFont>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString FromUtf8(const std::string &text) { return QString::fromStdString(text); }

QString Title(const CrsEntry &entry)
{
    if (entry.Authority.empty())
        return FromUtf8(entry.Name);
    return FromUtf8(entry.Definition()) + QStringLiteral("  ") + FromUtf8(entry.Name);
}

} // namespace

CoordinateSystemDlg::CoordinateSystemDlg(bool degreeUnits, std::optional<std::string> current,
                                         std::vector<std::string> recent, QWidget *parent)
    : QDialog(parent)
    , kind_(KindForUnits(degreeUnits))
    , current_(std::move(current))
    , kindLabel_(new QLabel(this))
    , searchEdit_(new QLineEdit(this))
    , crsList_(new QTreeWidget(this))
    , noteLabel_(new QLabel(this))
    , buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(QStringLiteral("Coordinate System"));
    setModal(true);

    kindLabel_->setObjectName(QStringLiteral("KindLabel"));
    kindLabel_->setText(degreeUnits
                            ? QStringLiteral("Geographic coordinate systems, for co-ordinates in degrees."
                                             " Search by code or name, or give a definition:")
                            : QStringLiteral("Projected coordinate systems, for co-ordinates in kilometres."
                                             " Search by code or name, or give a definition:"));
    kindLabel_->setWordWrap(true);

    searchEdit_->setObjectName(QStringLiteral("SearchEdit"));
    searchEdit_->setPlaceholderText(QStringLiteral("EPSG code, words of the name, or a PROJ definition"));
    searchEdit_->setClearButtonEnabled(true);
    // eventFilter forwards the navigation keys from the search to the list.
    searchEdit_->installEventFilter(this);

    crsList_->setObjectName(QStringLiteral("CrsList"));
    crsList_->setColumnCount(2);
    crsList_->setHeaderLabels({QStringLiteral("Coordinate system"), QStringLiteral("Area of use")});
    crsList_->setRootIsDecorated(false);
    crsList_->setUniformRowHeights(true);
    crsList_->setAllColumnsShowFocus(true);
    crsList_->header()->setStretchLastSection(true);
    crsList_->setColumnWidth(0, 360);

    // Why a definition typed is not offered, in full: a row would cut it short.
    noteLabel_->setObjectName(QStringLiteral("NoteLabel"));
    noteLabel_->setWordWrap(true);
    noteLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Shown only when a search raises DigitizerError.
    noteLabel_->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(kindLabel_);
    layout->addWidget(searchEdit_);
    layout->addWidget(crsList_, 1);
    layout->addWidget(noteLabel_);
    layout->addWidget(buttons_);
    resize(720, 460);

    connect(buttons_, &QDialogButtonBox::accepted, this, &CoordinateSystemDlg::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(searchEdit_, &QLineEdit::textChanged, this, &CoordinateSystemDlg::SearchEditChange);
    connect(crsList_, &QTreeWidget::currentItemChanged, this, &CoordinateSystemDlg::PickedRowChange);
    // A double click picks and closes; Enter reaches OK as the default button, from the list
    // and from the search alike.
    connect(crsList_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row) {
        // Note rows have no flags and cannot become current, so this check stops a double click on
        // one from closing with another row chosen.
        if (row == crsList_->currentItem())
            accept();
    });
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);

    // The current system heads the recent ones; neither shows when it is of the other kind.
    if (current_)
        recentEntries_ = RecentEntries(kind_, {*current_});
    // True only when the current system passed the kind filter; it then sits at recentEntries_[0],
    // which SearchEditChange marks as Current.
    currentShown_ = !recentEntries_.empty();
    // Only the current system is removed from the recent ones here; duplicates among the recent
    // entries themselves are kept as RecentEntries returns them.
    for (CrsEntry &entry : RecentEntries(kind_, recent))
        if (!currentShown_ || entry.Definition() != recentEntries_.front().Definition())
            recentEntries_.push_back(std::move(entry));

    // Fills the list and sets OK's state before the dialog is first shown.
    SearchEditChange();
    searchEdit_->setFocus();
}

void CoordinateSystemDlg::AddEntry(const CrsEntry &entry, CrsListRow::Mark mark, bool asGiven)
{
    auto *row = new QTreeWidgetItem(crsList_);
    const QString given = FromUtf8(entry.Definition());
    // A typed definition with no authority reads as "Use <definition>".
    row->setText(0, asGiven ? QStringLiteral("Use ") + given : Title(entry));
    QString area = FromUtf8(entry.Area);
    if (mark == CrsListRow::Current)
        area = QStringLiteral("Current: ") + area;
    else if (mark == CrsListRow::Recent)
        area = QStringLiteral("Recent: ") + area;
    row->setText(1, area);
    row->setToolTip(0, FromUtf8(entry.Name));
    row->setToolTip(1, FromUtf8(entry.Area));
    // Choice reads the kind and definition roles from the current row; the mark role records
    // Current, Recent or Plain.
    row->setData(0, CrsListRow::KindRole, CrsListRow::System);
    row->setData(0, CrsListRow::DefinitionRole, given);
    row->setData(0, CrsListRow::MarkRole, mark);
    if (mark != CrsListRow::Plain) {
        QFont font = row->font(0);
        font.setItalic(true);
        row->setFont(0, font);
        row->setFont(1, font);
    }
}

void CoordinateSystemDlg::AddNote(const QString &text)
{
    auto *row = new QTreeWidgetItem(crsList_);
    row->setText(0, text);
    row->setToolTip(0, text);
    row->setData(0, CrsListRow::KindRole, CrsListRow::Note);
    // NoItemFlags makes the note neither selectable nor enabled, so PickedRowChange keeps OK
    // disabled on it and accept refuses it.
    row->setFlags(Qt::NoItemFlags);
    row->setFirstColumnSpanned(true);
}

void CoordinateSystemDlg::SearchEditChange()
{
    // Whitespace alone counts as an empty query and shows the recent systems.
    const std::string query = searchEdit_->text().trimmed().toStdString();
    // clear deletes every row, so no row pointer survives from one search to the next.
    crsList_->clear();
    noteLabel_->clear();
    noteLabel_->hide();

    // Row 0 has no definition role and its kind is UnknownGrid, so choosing it yields Accepted
    // with no Definition.
    auto *unknownGridRow = new QTreeWidgetItem(crsList_);
    unknownGridRow->setText(0, QStringLiteral("Unknown grid (no coordinate system)"));
    unknownGridRow->setText(1, QStringLiteral("The co-ordinates are written without one"));
    unknownGridRow->setData(0, CrsListRow::KindRole, CrsListRow::UnknownGrid);

    QTreeWidgetItem *picked = nullptr;
    // For example, with a current system of the right kind, row 0 is the unknown grid and row 1
    // the current system, which is picked. With a current system of the other kind nothing is
    // picked and OK stays disabled.
    if (query.empty()) {
        for (std::size_t place = 0; place < recentEntries_.size(); ++place) {
            const bool isCurrent = currentShown_ && place == 0;
            AddEntry(recentEntries_[place], isCurrent ? CrsListRow::Current : CrsListRow::Recent);
        }
        // The current choice is picked; a current system of the other kind is not offered.
        if (!current_)
            picked = unknownGridRow;
        else if (currentShown_)
            picked = crsList_->topLevelItem(1);
    }

    try {
        // Asking for one more than ListedAtMost shows whether more match; the extra entry is
        // dropped and a note added.
        std::vector<CrsEntry> found = SearchCoordinateSystems(kind_, query, ListedAtMost + 1);
        const bool more = found.size() > ListedAtMost;
        if (more)
            found.resize(ListedAtMost);
        QTreeWidgetItem *first = nullptr;
        for (const CrsEntry &entry : found) {
            // With an empty query, matches already listed as current or recent are skipped.
            const bool shownAsRecent = query.empty()
                                       && std::any_of(recentEntries_.begin(), recentEntries_.end(),
                                                      [&](const CrsEntry &recent) {
                                                          return recent.Definition() == entry.Definition();
                                                      });
            if (shownAsRecent)
                continue;
            AddEntry(entry, CrsListRow::Plain);
            if (!first)
                first = crsList_->topLevelItem(crsList_->topLevelItemCount() - 1);
        }
        if (more)
            AddNote(QStringLiteral("More systems match: type more of the code or the name."));
        // A DigitizerError from searching or describing lands in the catch below, and the rows
        // added before it stay.
        if (found.empty() && !query.empty()) {
            // Not in the database by code or name: perhaps a definition of its own.
            const CrsEntry given = DescribeCoordinateSystem(kind_, query);
            AddEntry(given, CrsListRow::Plain, given.Authority.empty());
            first = crsList_->topLevelItem(crsList_->topLevelItemCount() - 1);
        }
        // A non-empty query picks the first plain match or the described definition; if no row was
        // added, picked stays null.
        if (!query.empty())
            picked = first;
    } catch (const DigitizerError &error) {
        // The note label carries the full message, which a list row would cut short.
        noteLabel_->setText(FromUtf8(error.what()));
        noteLabel_->show();
    }

    // The row picked is always near the top, under the unknown grid.
    crsList_->setCurrentItem(picked);
    crsList_->scrollToTop();
    // Called directly because currentItemChanged does not fire when the current row stays null
    // after clear.
    PickedRowChange();
}

void CoordinateSystemDlg::PickedRowChange()
{
    const QTreeWidgetItem *row = crsList_->currentItem();
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(row && (row->flags() & Qt::ItemIsSelectable));
}

void CoordinateSystemDlg::accept()
{
    const QTreeWidgetItem *row = crsList_->currentItem();
    // Guards every route to acceptance, not only the OK button.
    if (row && (row->flags() & Qt::ItemIsSelectable))
        QDialog::accept();
}

CoordinateSystemChoice CoordinateSystemDlg::Choice() const
{
    CoordinateSystemChoice choice;
    const QTreeWidgetItem *row = crsList_->currentItem();
    // Cancel, the close box or no current row give a choice with Accepted false.
    if (result() != QDialog::Accepted || !row)
        return choice;
    choice.Accepted = true;
    // For the unknown-grid row Definition stays empty, so the caller clears the coordinate system.
    if (row->data(0, CrsListRow::KindRole).toInt() == CrsListRow::System)
        choice.Definition = row->data(0, CrsListRow::DefinitionRole).toString().toStdString();
    return choice;
}

CoordinateSystemChoice CoordinateSystemDlg::Execute()
{
    CentreOnScreen(*this);
    exec();
    return Choice();
}

bool CoordinateSystemDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The arrow and page keys move through the list while the typing stays in the search.
    if (watched == searchEdit_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The same key event goes to the list, and returning true keeps the line edit from
            // handling it too.
            QCoreApplication::sendEvent(crsList_, event);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

CoordinateSystemChoice ExecuteCoordinateSystemDlg(QWidget *parent, bool degreeUnits,
                                                  const std::optional<std::string> &current,
                                                  const std::vector<std::string> &recent)
{
    // The dialog lives on the stack and is destroyed once its choice has been read.
    CoordinateSystemDlg dialog(degreeUnits, current, recent, parent);
    return dialog.Execute();
}
