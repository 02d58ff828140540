#pragma once
// The scheduling dialog: a day (today or later), an hour and a minute at which
// the message being written is to be delivered. After OK the caller reads
// SendTime, a local date-time; a moment in the past is refused.
//
// The chosen reading is resolved as the time converter resolves it for the
// delivery: a time the clocks skip becomes the first moment after the change
// (the dialog says so), a time that occurs twice is its first occurrence. The
// check against the clock and the delivery time thus agree.
#include "client/status/LocalToUTCAndBack.h"

#include <QDateTime>
#include <QLocale>
#include <QDialog>

#include <functional>

class QDateEdit;
class QLabel;
class QPushButton;
class QSlider;

class TfrmScheduleSend : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 10;

    // The current moment (in any Qt::TimeSpec).
    using Clock = std::function<QDateTime()>;

    // `converter` names the zone (the system's by default); `now` is the
    // clock of the check (the system clock by default).
    explicit TfrmScheduleSend(
        QWidget* owner = nullptr, const TLocalToUTCAndBack& converter = {}, Clock now = {});
    ~TfrmScheduleSend() override;

    // The chosen day plus the chosen hour and minute, seconds zero, as the
    // zone's clocks show it: a skipped reading moves on to the first moment
    // after the change. Its date and time convert to the delivery moment.
    QDateTime SendTime() const;
    // The chosen reading and how the zone resolves it.
    TLocalToUTCAndBack::Resolution ResolvedSendTime() const;
    // The text lblDTToSend shows for a moment.
    static QString FormatSendTime(const QDateTime& moment, const QLocale& locale = QLocale::system());

    void btnOKClick();

    QDateEdit* DTP = nullptr;
    QSlider* trckbrHour = nullptr;
    QSlider* trckbrMinute = nullptr;
    QLabel* lblDTToSend = nullptr;
    // Says how a reading at a change of the clocks is taken; hidden otherwise.
    QLabel* lblClockChange = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateLabel();
    QDateTime chosenReading() const;

    TLocalToUTCAndBack m_converter;
    Clock m_now;
};
