#pragma once
// The repair dialog: shown for one message that the batch builder refused,
// with the problem explained and the choices the user has for it: edit the
// message, drop it, drop every such message, send it anyway, or send every
// over-sized message. It changes nothing outside itself; the modal result is
// the chosen option's position plus one, and after "Edit this Message" the
// caller reads CountryCode, Number and MsgText.
#include "platform/Exception.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include <utility>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class TCountryCodeSource;

// A problem kind outside the known ones was given to the repair dialog.
class EBadMsgType : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

class TfrmFixBadMsg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 23;
    enum TBadMsgType : quint8
    {
        bmtOverSized = 0,
        bmtNoNumber = 1,
        bmtNonNumeric = 2,
        bmtOverTotal = 3,
    };

    // Raises EBadMsgType for a kind above 3. `signatureSize` is the length of
    // the current signature (counted by the live counters); `helpUrl` is the
    // online help page of "More help".
    TfrmFixBadMsg(QWidget* owner, int maxMsgLen, const QFont& msgFont, quint8 kind, const QString& number,
        const QString& msgText, const QString& countryCode, TCountryCodeSource* countries, int signatureSize = 0,
        const QString& helpUrl = QString());
    ~TfrmFixBadMsg() override;

    // After "Edit this Message": a number typed with its own country code
    // ("+33 6 12 34 56 78") gives that code and the national number.
    QString CountryCode() const;
    QString Number() const;
    QString MsgText() const;
    // Options offered (3 or 5) and the selected position (-1 for none).
    int OptionCount() const;
    int SelectedOption() const;
    void SelectOption(int position);

    void rdgrpMsgOptionsClick();
    void btnOKClick();
    void moMsgKeyUp();
    void lblMoreClick();
    // The closing check for "Edit this Message"; true when the dialog may close.
    bool FormCloseQuery();

    void done(int result) override;
    void reject() override;

    QLineEdit* edtTo = nullptr;
    QPlainTextEdit* moMsg = nullptr;
    QComboBox* cxlucbCountry = nullptr;
    QGroupBox* rdgrpMsgOptions = nullptr;
    QLabel* lblHelp = nullptr;
    QLabel* lblCharCount = nullptr;
    QLabel* lblMsgPacketsValue = nullptr;
    QLabel* lblMore = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateCounters();
    // The country code and number the dialog gives back (see CountryCode).
    std::pair<QString, QString> resolvedNumber() const;

    int m_maxMsgLen;
    quint8 m_kind;
    QString m_number;
    QString m_msgText;
    int m_signatureSize;
    QString m_helpUrl;
    TCountryCodeSource* m_countries = nullptr;
    QButtonGroup* m_options = nullptr;
    QList<QRadioButton*> m_optionButtons;
};
