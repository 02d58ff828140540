#pragma once
// The scheduling dialog: a day (today or later), an hour and a minute at which
// the message being written is to be delivered. After OK the caller reads
// SendTime, a local date-time; a moment in the past is refused.
#include <QDateTime>
#include <QLocale>
#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QSlider;

class TfrmScheduleSend : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 10;

    explicit TfrmScheduleSend(QWidget* owner = nullptr);
    ~TfrmScheduleSend() override;

    // The chosen day plus the chosen hour and minute, seconds zero.
    QDateTime SendTime() const;
    // The text lblDTToSend shows for a moment.
    static QString FormatSendTime(const QDateTime& moment, const QLocale& locale = QLocale::system());

    void btnOKClick();

    QDateEdit* DTP = nullptr;
    QSlider* trckbrHour = nullptr;
    QSlider* trckbrMinute = nullptr;
    QLabel* lblDTToSend = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void updateLabel();
};
