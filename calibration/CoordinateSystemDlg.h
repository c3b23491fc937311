#pragma once
// The "Coordinate System" dialog: names the coordinate system of the typed co-ordinates, or an
// unknown grid. The user searches PROJ's database by code or name, picks one used lately, or
// gives any definition PROJ reads. Only systems of the kind the units want are offered:
// geographic ones for degrees, projected ones for kilometres.
//
// The search, the recent systems and what a definition names come from crs/; the dialog shows
// them and reports the row picked.

#include "crs/CoordinateSystemChoice.h"
#include "crs/CrsSearch.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

// What each row of CrsList holds, for the dialog and for tests that read the list.
namespace CrsListRow {
enum Role { KindRole = Qt::UserRole, DefinitionRole, MarkRole };
enum Kind { UnknownGrid, System, Note }; // a note (more to narrow the list) is not choosable
enum Mark { Plain, Current, Recent };
}

class CoordinateSystemDlg : public QDialog {
    Q_OBJECT
public:
    // `current` is the system the calibration has now (none: an unknown grid); `recent` the
    // recent definitions, most recent first, as ReadRecentCoordinateSystems gives them.
    CoordinateSystemDlg(bool degreeUnits, std::optional<std::string> current,
                        std::vector<std::string> recent, QWidget *parent = nullptr);

    // Shows the dialog modally, centred on the screen, and answers with Choice().
    CoordinateSystemChoice Execute();

    // After the dialog closed: not accepted on Cancel, Escape or the close box; else the row
    // picked.
    CoordinateSystemChoice Choice() const;

    // OK only with a choosable row picked.
    void accept() override;

    // Runs as the search text changes: the list follows it, its best row picked.
    void SearchEditChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AddEntry(const CrsEntry &entry, CrsListRow::Mark mark, bool asGiven = false);
    void AddNote(const QString &text);
    void PickedRowChange();

    static constexpr std::size_t ListedAtMost = 200;

    CrsKindWanted kind_;
    std::optional<std::string> current_;
    std::vector<CrsEntry> recentEntries_; // the current one first when shown, then the recent ones
    bool currentShown_ = false;
    QLabel *kindLabel_;
    QLineEdit *searchEdit_;
    QTreeWidget *crsList_;
    QLabel *noteLabel_;
    QDialogButtonBox *buttons_;
};

// For the prompt implementation: the dialog for one question, over `parent`.
CoordinateSystemChoice ExecuteCoordinateSystemDlg(QWidget *parent, bool degreeUnits,
                                                  const std::optional<std::string> &current,
                                                  const std::vector<std::string> &recent);
