#pragma once
// The speed-send settings: name, country code and number of the five slots.
// Opened with the values of section SpeedSend; OK hands the new values to the
// main window (names, then countries, then numbers) and writes them back;
// any other close changes nothing.
#include <QDialog>
#include <QString>

#include <array>

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDM;
struct TSendHost;
namespace corvane::sys {
class ISettingsAccess;
}

class TfrmSpeedSendSettings : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 18;
    static constexpr int SlotCount = 5;

    TfrmSpeedSendSettings(corvane::sys::ISettingsAccess& settings, const TSendHost& host, TDM& dm,
        const std::array<QString, 3>& customCaptions, QWidget* owner = nullptr);
    ~TfrmSpeedSendSettings() override;

    void LoadSlots();
    void SaveSlots();
    // Runs the contact picker for slot 1 to 5.
    void PickContact(int slot);
    void ClearSlot(int slot);
    // Makes the slot's name box (or number box) the active control.
    void FocusSlot(int slot, bool name);

    // What OK confirms, run by the caller once the dialog closed with OK (as
    // the dialog is freed): the values go to the main window, names, then
    // countries, then numbers, and then to the settings file. Raises the
    // settings' "Unable to write to %s" when a write is refused.
    void FormDestroy();

    // OK: every slot's number is parsed first. A number written with its own
    // country code ("+33 6 12 34 56 78") becomes that code and the national
    // number; one whose code the table does not list, or that is longer than
    // any phone number, keeps the dialog open with an error.
    void accept() override;

    std::array<QGroupBox*, SlotCount> grpbxSpeed {};
    std::array<QLineEdit*, SlotCount> edtName {};
    std::array<QLineEdit*, SlotCount> edtNumber {};
    std::array<QComboBox*, SlotCount> cmbxCountry {};
    std::array<QToolButton*, SlotCount> spdbtnClear {};
    std::array<QToolButton*, SlotCount> spdbtnSearch {};
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    // Escape does not close the dialog: the edits would be lost without a word.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Parses the number of slot index 0 to 4 into its boxes; false (after an
    // error box when `report`) when it cannot be kept as written.
    bool normaliseSlot(int index, bool report);

    corvane::sys::ISettingsAccess& m_settings;
    const TSendHost& m_host;
    TDM& m_dm;
    std::array<QString, 3> m_customCaptions;
};
