#pragma once
// The recipient picker "SMS Recipients": contacts chosen one by one or by
// whole groups. It reads the address book through cursors of its own and
// changes nothing in it. After OK the caller reads SelectedContactIDs.
#include <QDialog>
#include <QList>
#include <QString>
#include <QVector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QToolButton;
class TDM;

// The GroupID of each membership of one contact, in membership order.
using TGroupIDs = QVector<int>;

struct TGroupInfo
{
    int GroupID = 0;
};

struct TContactInfo
{
    int ContactID = 0;
    TGroupIDs GroupIDs;
};

class TfrmSMSTo : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 12;

    explicit TfrmSMSTo(TDM& dm, QWidget* owner = nullptr);
    ~TfrmSMSTo() override;

    // The chosen ContactID values, each once, in the order they were added.
    const QList<int>& SelectedContactIDs() const { return m_selected; }

    void cxlstbxContactsClickCheck(QListWidgetItem* item);
    void cxlstbxGroupsClickCheck();
    // Makes the first contact whose caption begins with the search text current,
    // and takes the focus to it, so that Space checks it.
    void Search();
    // The caption of a contact entry: "Surname, Forename".
    static QString ContactCaption(const QString& surname, const QString& forename);

    QListWidget* cxlstbxGroups = nullptr;
    QListWidget* cxlstbxContacts = nullptr;
    QLineEdit* edtSearch = nullptr;
    QToolButton* btnSearch = nullptr;
    QSplitter* splitter = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    // The keyboard of the lists: Space toggles the current entry, Tab leaves
    // the list, Enter presses OK; Enter in the search box searches.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fill(TDM& dm);
    void select(int contactId, bool chosen);

    QList<TGroupInfo> m_groups;
    QList<TContactInfo> m_contacts;
    QList<int> m_selected;
    bool m_updating = false;
    bool m_placed = false;
};
