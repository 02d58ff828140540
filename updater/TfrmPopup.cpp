/*
 * A frameless, always-on-top notice that rises from the bottom of the primary screen's work area,
 * pauses, then fades out and deletes itself once closed. popUp sets the text and optional click
 * action, sizes the popup through fitText, places it at the bottom edge and starts Timer1.
 * Timer1Timer then dispatches on m_state to RiseStep, WaitStep or FadeStep, and each of these
 * changes the timer's interval or stops it. Mouse releases on the panel, label and banner reach
 * eventFilter, and keys reach keyPressEvent: a left click or Enter runs the action, while a right
 * click or Escape just closes.
 */
#include "updater/TfrmPopup.h"

#include "updater/UpdaterIcons.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvane::updater {

namespace {

// The close button's left edge at 228 lies just right of the text's right edge, kTextLeft +
// kTextWidth = 220.
constexpr int kWidth = 252;
constexpr int kMinHeight = 99;
constexpr int kTextLeft = 12;
constexpr int kTextTop = 12;
constexpr int kTextWidth = 208; // up to the close button
constexpr int kBannerHeight = 24;
constexpr int kBannerGap = 10;
constexpr int kBottomMargin = 12;

// The notices carry Windows line breaks; a label wants plain ones.
QString displayText(QString text)
{
    return text.replace(u"\r\n"_s, u"\n"_s);
}

// Screens without a window system (tests, headless runs) have no opacity.
bool opacitySupported()
{
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

} // namespace

TfrmPopup::TfrmPopup(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"frmPopup"_s);
    // Every path that calls close (close button, right click, Escape, end of fade, after the
    // action) therefore frees the popup.
    setAttribute(Qt::WA_DeleteOnClose);
    // The notice appears without taking focus from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAccessibleName(tr("CVSMS Updater notice"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    Panel1->setAutoFillBackground(true);
    Panel1->setPalette(white);

    lblMessage = new QLabel(Panel1);
    lblMessage->setObjectName(u"lblMessage"_s);
    lblMessage->setWordWrap(true);
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMessage->setCursor(Qt::PointingHandCursor);
    lblMessage->setPalette(white);

    spdbtnClose = new QToolButton(Panel1);
    spdbtnClose->setObjectName(u"spdbtnClose"_s);
    spdbtnClose->setAutoRaise(true);
    spdbtnClose->setIcon(closeIcon());
    spdbtnClose->setIconSize(QSize(12, 12));
    spdbtnClose->setToolTip(tr("Close"));
    spdbtnClose->setAccessibleName(tr("Close"));
    spdbtnClose->setGeometry(228, 8, 18, 18);
    connect(spdbtnClose, &QToolButton::clicked, this, &QWidget::close);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(u"Image1"_s);
    Image1->setAccessibleName(tr("Corvane SMS update"));

    // Filtering these three children lets a right click anywhere on the notice close it, not only
    // on the popup's own background.
    for (QWidget* w :
        { static_cast<QWidget*>(Panel1), static_cast<QWidget*>(lblMessage), static_cast<QWidget*>(Image1) })
        w->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(RiseIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmPopup::Timer1Timer);

    fitText();
}

TfrmPopup::~TfrmPopup() = default;

QRect TfrmPopup::workArea() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a fixed 1024x768 area stands in so placement still has numbers to
    // work with.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TfrmPopup::popUp(const QString& text, std::function<void()> action)
{
    lblMessage->setText(displayText(text));
    lblMessage->setAccessibleName(displayText(text));
    SetClickAction(std::move(action));
    fitText();
    const QRect area = workArea();
    // The right edge lines up with the work area's right edge and the top sits on its bottom edge,
    // so RiseStep starts from there.
    move(area.x() + area.width() - width(), area.y() + area.height());
    Timer1->start();
    show();
}

void TfrmPopup::SetClickAction(std::function<void()> action)
{
    m_action = std::move(action);
    QPalette p = lblMessage->palette();
    QFont font = lblMessage->font();
    // Only a notice with an action looks like a link (blue, underlined, hand cursor); plain
    // notices stay black.
    if (m_action) {
        p.setColor(QPalette::WindowText, QColor(0, 0, 255));
        font.setUnderline(true);
        lblMessage->setCursor(Qt::PointingHandCursor);
    } else {
        p.setColor(QPalette::WindowText, Qt::black);
        font.setUnderline(false);
        lblMessage->setCursor(Qt::ArrowCursor);
    }
    lblMessage->setPalette(p);
    lblMessage->setFont(font);
}

// The popup keeps its width; a text longer than the usual two or three lines
// makes it taller rather than being cut.
void TfrmPopup::fitText()
{
    // With the minimum text height of 41, the total is 12 + 41 + 10 + 24 + 12 = 99, exactly
    // kMinHeight, so only taller text grows the popup.
    const int textHeight = std::max(41, lblMessage->heightForWidth(kTextWidth));
    lblMessage->setGeometry(kTextLeft, kTextTop, kTextWidth, textHeight);
    const int height
        = std::max(kMinHeight, kTextTop + textHeight + kBannerGap + kBannerHeight + kBottomMargin);
    setFixedSize(kWidth, height);
    Panel1->setGeometry(0, 0, kWidth, height);
    // The banner sits 12 px above the bottom; for height 99 its top is 63.
    const QRect banner(9, height - kBottomMargin - kBannerHeight, 230, kBannerHeight);
    Image1->setGeometry(banner);
    Image1->setPixmap(popupBanner(banner.size(), devicePixelRatioF()));
}

void TfrmPopup::Timer1Timer()
{
    switch (m_state) {
    case State::Rising:
        RiseStep();
        break;
    case State::Waiting:
        WaitStep();
        break;
    case State::Fading:
        FadeStep();
        break;
    }
}

void TfrmPopup::RiseStep()
{
    const QRect area = workArea();
    // The popup keeps rising while the gap between its top and the work area's bottom is smaller
    // than its height, then stops once fully inside.
    if (area.y() + area.height() - y() < height())
        move(x(), y() - RiseStepPixels);
    else
        m_state = State::Waiting;
}

void TfrmPopup::WaitStep()
{
    // WaitStep runs twice: the first tick sets the PauseMs interval, the tick after the pause
    // switches to fading. A kept popup stays stopped here until answered.
    Timer1->stop();
    if (m_keptUntilAnswered)
        return;
    if (Timer1->interval() == PauseMs) {
        Timer1->setInterval(FadeIntervalMs);
        m_state = State::Fading;
    } else {
        Timer1->setInterval(PauseMs);
    }
    Timer1->start();
}

void TfrmPopup::FadeStep()
{
    // Each tick lowers m_opacity by one out of 255. On headless platforms the count still runs, so
    // the popup still closes when it reaches zero.
    if (m_opacity > 0) {
        --m_opacity;
        if (opacitySupported())
            setWindowOpacity(m_opacity / 255.0);
    } else {
        Timer1->stop();
        close();
    }
}

void TfrmPopup::lblMessageClick()
{
    hide();
    Timer1->stop();
    if (m_action) {
        // The action may run for minutes (a download): the popup stays hidden
        // and still, and is freed only after the action returns.
        const std::function<void()> action = m_action;
        // Calling a copy keeps the callable alive even if the action replaces m_action while
        // running.
        action();
    }
    close();
}

bool TfrmPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            close();
            return true;
        }
        // The release must land inside the label, so pressing on it and dragging away does
        // nothing.
        if (mouse->button() == Qt::LeftButton && watched == lblMessage
            && lblMessage->rect().contains(mouse->position().toPoint())) {
            lblMessageClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmPopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // These keys act like a click; without an action they just close the notice.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        lblMessageClick();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace corvane::updater
