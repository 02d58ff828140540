#pragma once
// The groups editor: the modal window in which the user keeps the list of
// groups. It adds a group by name, edits names in place in the grid, deletes
// a group with all its memberships, and imports group names from a text file.
// It works on cursors of its own onto the data module's group and membership
// tables.
#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QTableView;
class QToolButton;
class TDM;
namespace corvane::dataset {
class Cursor;
class DataSetModel;
} // namespace corvane::dataset

class TfrmGroups : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 13;

    explicit TfrmGroups(TDM& dm, QWidget* owner = nullptr);
    ~TfrmGroups() override;

    // Opens the editor modally over `owner` and frees it afterwards.
    static void ShowGroups(TDM& dm, QWidget* owner);

    void tlbtnAddClick();
    void tlbtnDeleteClick();
    void tlbtnImportClick();
    void tlbtnSaveClick();
    void tlbtnCancelClick();
    // Ctrl+Delete in the grid: asks, then deletes like the Delete button.
    void dbgrdGroupCtrlDelete();
    // Imports the first field of every line of the file as a group (no dialog).
    void ImportFile(const QString& fileName);

    int NextGroupID() const { return m_nextGroupId; }
    corvane::dataset::Cursor* cdsGroup() const { return m_cdsGroup.get(); }

    QToolButton* tlbtnAdd = nullptr;
    QToolButton* tlbtnDelete = nullptr;
    QToolButton* tlbtnImport = nullptr;
    QToolButton* tlbtnSave = nullptr;
    QToolButton* tlbtnCancel = nullptr;
    QTableView* dbgrdGroup = nullptr;
    QProgressBar* prgbrImport = nullptr;
    QLabel* lblImporting = nullptr;

Q_SIGNALS:
    // The import has shown its progress (lines done, line count).
    void importProgress(int done, int total);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildControls();
    void setCaptions();
    int toolBarHeightHint() const;
    void FormCreate();
    void DSGroupStateChange();
    void deleteCurrentGroup();
    void commitGridEditor();
    void syncGridSelection(int row);

    TDM& m_dm;
    std::unique_ptr<corvane::dataset::Cursor> m_cdsGroup;
    std::unique_ptr<corvane::dataset::Cursor> m_cdsContactGroup; // linked to the group
    corvane::dataset::DataSetModel* m_gridModel = nullptr;
    int m_nextGroupId = 1;
    bool m_placed = false;
};
