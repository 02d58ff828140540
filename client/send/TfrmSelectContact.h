#pragma once
// The contact picker "Select Contact": one contact from the address book, for
// a speed-send slot. After OK the caller reads ContactName ("Forename
// Surname") and ContactNumber (the Cell value as stored); after Cancel both
// are empty.
#include <QDialog>
#include <QString>

#include <array>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class TDM;
namespace corvane::dataset {
class Cursor;
class DataSetModel;
}

class TfrmSelectContact : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 22;

    // `customCaptions`: the captions of the three custom contact fields.
    TfrmSelectContact(TDM& dm, const std::array<QString, 3>& customCaptions, QWidget* owner = nullptr);
    ~TfrmSelectContact() override;

    const QString& ContactName() const { return m_contactName; }
    const QString& ContactNumber() const { return m_contactNumber; }
    // The contact's country dialling code (its Country), which its number goes with.
    const QString& ContactCountry() const { return m_contactCountry; }

    void cmbxSearchChange();
    void edtSearchKeyUp();
    void btnOKClick();

    QLineEdit* edtSearch = nullptr;
    QComboBox* cmbxSearch = nullptr;
    QTableView* grdContacts = nullptr;
    std::array<QToolButton*, 4> navigator {}; // first, prior, next, last
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void selectCurrentRow();
    // The width at which the table shows every column without scrolling.
    int widthForAllColumns();

    std::unique_ptr<corvane::dataset::Cursor> m_contacts;
    corvane::dataset::DataSetModel* m_model = nullptr;
    QString m_contactName;
    QString m_contactNumber;
    bool m_placed = false;
    QString m_contactCountry;
};
