/*
 * Builds the scheduling dialog: a date box that allows no day before today, and two sliders for
 * the hour (0 to 23) and the minute (0 to 59). Above them sit a bold label with the resolved
 * delivery moment and a note that is hidden unless the clocks change. The chosen day, hour and
 * minute form a reading that the converter resolves into a local and a UTC moment. updateLabel
 * redoes that resolution on every change to the three controls and again on show. The injected
 * clock sets the starting values and is also the reference for the past-time check when OK is
 * pressed.
 */
#include "client/send/TfrmScheduleSend.h"

#include "client/send/SendDialogs.h"
#include "platform/ui/MessageBox.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Makes a horizontal slider from 0 to maximum whose page step and tick interval are both 1, so
// each PageUp or PageDown and each tick mark is one hour or one minute.
QSlider* makeTrackBar(QWidget* parent, const QString& name, int maximum)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(0, maximum);
    bar->setPageStep(1);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(1);
    return bar;
}

// Makes a row that labels a slider's two ends, "0" on the left and maximum on the right, with a
// stretch between them; pass it the same maximum given to makeTrackBar.
QHBoxLayout* endMarks(QWidget* parent, int maximum)
{
    auto* marks = new QHBoxLayout;
    marks->addWidget(new QLabel(u"0"_s, parent));
    marks->addStretch(1);
    marks->addWidget(new QLabel(QString::number(maximum), parent));
    return marks;
}

} // namespace

// An empty Clock falls back to the system clock in UTC, so m_now can be called anywhere without a
// check.
TfrmScheduleSend::TfrmScheduleSend(QWidget* owner, const TLocalToUTCAndBack& converter, Clock clock)
    : QDialog(owner)
    , m_converter(converter)
    , m_now(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    setObjectName(u"frmScheduleSend"_s);
    corvane::send::setDialogFrame(this);
    corvane::send::setHelpContext(this, HelpContext);

    auto* lblWillBeSent = new QLabel(this);
    lblDTToSend = new QLabel(this);
    lblDTToSend->setObjectName(u"lblDTToSend"_s);
    QFont bold = lblDTToSend->font();
    bold.setBold(true);
    lblDTToSend->setFont(bold);
    lblClockChange = new QLabel(this);
    lblClockChange->setObjectName(u"lblClockChange"_s);
    lblClockChange->setWordWrap(true);
    lblClockChange->setVisible(false);
    DTP = new QDateEdit(this);
    DTP->setObjectName(u"DTP"_s);
    DTP->setCalendarPopup(true);
    auto* lblHour = new QLabel(this);
    trckbrHour = makeTrackBar(this, u"trckbrHour"_s, 23);
    auto* lblMinute = new QLabel(this);
    trckbrMinute = makeTrackBar(this, u"trckbrMinute"_s, 59);
    lblHour->setBuddy(trckbrHour);
    lblMinute->setBuddy(trckbrMinute);
    btnOK = new QPushButton(this);
    btnOK->setObjectName(u"btnOK"_s);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(u"btnCancel"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblWillBeSent);
    layout->addWidget(lblDTToSend);
    layout->addWidget(lblClockChange);
    layout->addWidget(DTP);
    layout->addSpacing(6);
    layout->addWidget(lblHour);
    layout->addWidget(trckbrHour);
    layout->addLayout(endMarks(this, 23));
    layout->addWidget(lblMinute);
    layout->addWidget(trckbrMinute);
    layout->addLayout(endMarks(this, 59));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // FormCreate: today, at the current hour and minute; no earlier day.
    const QDateTime now = m_now().toTimeZone(m_converter.TimeZone());
    // The starting values come from the injected clock, shown in the converter's zone, so a fixed
    // test clock gives a fixed starting day and time; the minimum date only blocks earlier days,
    // and an earlier time today is caught in btnOKClick.
    DTP->setDate(now.date());
    DTP->setMinimumDate(now.date());
    trckbrHour->setValue(now.time().hour());
    trckbrMinute->setValue(now.time().minute());
    // The initial setValue calls happen before the signals are connected, so they do not reach
    // updateLabel; this explicit call fills the label at start.
    updateLabel();
    connect(DTP, &QDateEdit::dateChanged, this, &TfrmScheduleSend::updateLabel);
    connect(trckbrHour, &QSlider::valueChanged, this, &TfrmScheduleSend::updateLabel);
    connect(trckbrMinute, &QSlider::valueChanged, this, &TfrmScheduleSend::updateLabel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmScheduleSend::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    setWindowTitle(tr("Schedule Send"));
    lblWillBeSent->setText(tr("Message will be sent: "));
    lblHour->setText(tr("Hour"));
    lblMinute->setText(tr("Minute"));
    trckbrHour->setAccessibleName(tr("Hour"));
    trckbrMinute->setAccessibleName(tr("Minute"));
    DTP->setAccessibleName(tr("Message will be sent: "));
    btnOK->setText(tr("OK"));
    btnCancel->setText(tr("Cancel"));
    // The note wraps within the window's usual width; the window is never
    // smaller than what it shows (a longer date, the note) needs.
    lblClockChange->setMinimumWidth(std::max(lblWillBeSent->sizeHint().width(), 260));
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    corvane::send::centreOver(this, nullptr);
    DTP->setFocus();
}

TfrmScheduleSend::~TfrmScheduleSend() = default;

QDateTime TfrmScheduleSend::chosenReading() const
{
    // Seconds and milliseconds are always zero; the fields are the wall-clock reading that the
    // converter's Resolve turns into a moment in its zone.
    return QDateTime(DTP->date(), QTime(trckbrHour->value(), trckbrMinute->value(), 0, 0), Qt::UTC);
}

TLocalToUTCAndBack::Resolution TfrmScheduleSend::ResolvedSendTime() const
{
    return m_converter.Resolve(chosenReading());
}

QDateTime TfrmScheduleSend::SendTime() const
{
    return ResolvedSendTime().local;
}

QString TfrmScheduleSend::FormatSendTime(const QDateTime& moment, const QLocale& locale)
{
    // "ddd mmm d yyyy" at "t ampm": names, time format and designator of the
    // user's locale. The designator follows the time only where the locale's
    // short format is a 12-hour one that does not show it itself: never twice
    // ("5:19 PM PM"), and never after a 24-hour time ("17:19 PM").
    const QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // For example, a short format "h:mm" has 'h', no 'H' and no "ap", so amText or pmText is
    // appended, picked by hour < 12 (17:19 takes pmText); "HH:mm" and "h:mm AP" get nothing
    // appended.
    const bool twelveHour = timeFormat.contains(u'h') && !timeFormat.contains(u'H');
    const bool showsDesignator = timeFormat.contains(u"ap"_s, Qt::CaseInsensitive);
    QString text = locale.toString(moment.date(), u"ddd MMM d yyyy"_s) + tr(" at ")
        + locale.toString(moment.time(), QLocale::ShortFormat);
    if (twelveHour && !showsDesignator)
        text += u' ' + (moment.time().hour() < 12 ? locale.amText() : locale.pmText());
    return text;
}

// Resolves the current choice once and shows its local moment; the kind picks the note: Skipped
// names both the chosen reading and the later time actually used, Repeated names the time once,
// and any other kind leaves the note empty and hidden.
void TfrmScheduleSend::updateLabel()
{
    const TLocalToUTCAndBack::Resolution moment = ResolvedSendTime();
    lblDTToSend->setText(FormatSendTime(moment.local));
    const QLocale locale = QLocale::system();
    QString note;
    if (moment.kind == TLocalToUTCAndBack::Kind::Skipped) {
        note = tr("The clocks go forward at that time, so %1 does not exist on that day: the message will be "
                  "sent at %2, the first moment after the change.")
                   .arg(locale.toString(chosenReading().time(), QLocale::ShortFormat),
                       locale.toString(moment.local.time(), QLocale::ShortFormat));
    } else if (moment.kind == TLocalToUTCAndBack::Kind::Repeated) {
        note = tr("The clocks go back at that time, so %1 occurs twice on that day: the message will be sent "
                  "at the first of the two.")
                   .arg(locale.toString(moment.local.time(), QLocale::ShortFormat));
    }
    lblClockChange->setText(note);
    lblClockChange->setAccessibleName(note);
    if (!note.isEmpty()) {
        // Every line of the note at the narrowest the label gets.
        lblClockChange->setMinimumHeight(lblClockChange->heightForWidth(lblClockChange->minimumWidth()));
    }
    lblClockChange->setVisible(!note.isEmpty());
}

void TfrmScheduleSend::showEvent(QShowEvent* event)
{
    // The skin's fonts are in force now.
    updateLabel();
    // updateLabel runs before the base show, so the note's text, height and visibility are set
    // before the window appears.
    QDialog::showEvent(event);
}

// Checks the resolved UTC moment, not the raw reading, so a skipped or repeated time is judged at
// the moment actually used; a moment equal to now is accepted, and after the warning the dialog
// stays open for another try.
void TfrmScheduleSend::btnOKClick()
{
    // The moment the message will be delivered at, by the converter's rule.
    if (m_now() > ResolvedSendTime().utc) {
        corvane::ui::MessageBox::show(QMessageBox::Warning, this, windowTitle(),
            tr("Transmission time is set in the past. Please re-enter."), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    accept();
}
