/*
 * Builds a fixed-size, frameless, application-modal about box with no parent window. It holds a
 * painted banner, the version read from a program file, a credits text that a timer scrolls one
 * pixel at a time, and a panel of contact lines. The constructor places every widget at fixed
 * coordinates, fills the captions, builds the credits document and then starts the timer;
 * Timer1Timer wraps back to the top once the scroll bar reaches its maximum. Clicks on the web and
 * e-mail labels arrive through eventFilter and are opened by the shell. Having no parent, the box
 * centres itself in showEvent.
 */
#include "client/personal/AboutDialog.h"

#include "client/personal/SkinEngine.h"
#include "platform/system/ProgramVersion.h"
#include "platform/ui/Shell.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The fixed outer size of the box in pixels; every child geometry below lies inside it.
constexpr int kWidth = 398;
constexpr int kHeight = 258;

// Physical size is scaled by the device pixel ratio while painting stays in logical units: at
// ratio 2 the 371 by 49 banner gets 742 by 98 pixels and stays sharp on high-density screens.
QPixmap paintedPixmap(int width, int height, qreal ratio)
{
    QPixmap pixmap(qRound(width * ratio), qRound(height * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A speech bubble with three dots: the product's mark.
void paintBubble(QPainter& p, const QRectF& r, const QColor& fill, const QColor& dots)
{
    QPainterPath bubble;
    // The body takes the top 78% of the rectangle and the tail reaches into the rest; the tail
    // starts one unit above the body's bottom so the union shows no seam.
    const QRectF body(r.x(), r.y(), r.width(), r.height() * 0.78);
    bubble.addRoundedRect(body, body.height() * 0.3, body.height() * 0.3);
    QPainterPath tail;
    tail.moveTo(r.x() + r.width() * 0.22, body.bottom() - 1);
    tail.lineTo(r.x() + r.width() * 0.18, r.bottom());
    tail.lineTo(r.x() + r.width() * 0.42, body.bottom() - 1);
    tail.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(bubble.united(tail));
    p.setBrush(dots);
    // Each dot's diameter is a fifth of the body height, and the three centres sit 1.9 diameters
    // apart, left of, on and right of the body centre.
    const qreal d = body.height() * 0.2;
    for (int i = 0; i < 3; ++i) {
        const qreal cx = body.center().x() + (i - 1) * d * 1.9;
        p.drawEllipse(QPointF(cx, body.center().y()), d / 2, d / 2);
    }
}

// The banner at the top: 371 by 49.
QPixmap bannerPixmap(qreal ratio)
{
    QPixmap pixmap = paintedPixmap(371, 49, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 371, 0);
    sky.setColorAt(0, QColor(0x10, 0x2A, 0x5C));
    sky.setColorAt(1, QColor(0x1C, 0x8C, 0x9A));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(0, 0, 371, 49), 6, 6);
    paintBubble(p, QRectF(12, 8, 40, 34), QColor(0xFF, 0xFF, 0xFF), QColor(0x1C, 0x6C, 0x9A));
    QFont title(u"Verdana"_s);
    title.setStyleHint(QFont::SansSerif);
    title.setPixelSize(24);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(64, 0, 300, 49), Qt::AlignVCenter | Qt::AlignLeft, u"Corvane SMS"_s);
    QFont small = title;
    small.setPixelSize(10);
    small.setBold(false);
    p.setFont(small);
    p.setPen(QColor(0xCF, 0xEF, 0xF2));
    // The tagline sits 4 pixels above the bottom and 2 from the right of the title area; it is
    // translated in the TfrmAbout context, so it shares the dialog's translations.
    p.drawText(QRectF(64, 0, 298, 45), Qt::AlignBottom | Qt::AlignRight,
        QCoreApplication::translate("TfrmAbout", "text messages from your desktop"));
    return pixmap;
}

// The logo of the credits: 99 by 66.
QImage logoImage(qreal ratio)
{
    QPixmap pixmap = paintedPixmap(99, 66, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Two overlapping bubbles; the second is drawn later, so it covers the first where they meet.
    paintBubble(p, QRectF(4, 4, 62, 50), QColor(0x1C, 0x6C, 0x9A), QColor(0xFF, 0xFF, 0xFF));
    paintBubble(p, QRectF(52, 22, 42, 34), QColor(0x1C, 0x8C, 0x9A), QColor(0xFF, 0xFF, 0xFF));
    // The painter is ended before toImage, so the image holds the finished drawing.
    p.end();
    return pixmap.toImage();
}

// The label is styled like a link (underlined, blue, hand cursor), but clicks on it are handled by
// the dialog's event filter.
QLabel* linkLabel(QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1StringView(objectName));
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

// The base QDialog gets no parent; the owner is kept only in m_owner for centring, and the
// QPointer turns null if the owner is destroyed first.
TfrmAbout::TfrmAbout(TAboutInfo info, QWidget* owner)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_info(std::move(info))
    , m_owner(owner)
{
    setObjectName(u"frmAbout"_s);
    // Never skinned; and with no parent window it takes no skin from one.
    setProperty("tag", TSkinData::UnskinnedTag);
    // Application modality blocks every other window, since there is no parent window to be modal
    // to.
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_StyledBackground, false);
    setFixedSize(kWidth, kHeight);
    // A fixed white-and-black palette, painted by autoFillBackground, keeps the box's colours
    // independent of the current style.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    // An empty programFile falls back to the running executable, so VersionText always receives a
    // path.
    if (m_info.programFile.isEmpty())
        m_info.programFile = QCoreApplication::applicationFilePath();

    QFont small = font();
    small.setPixelSize(11);

    Image1 = new QLabel(this);
    Image1->setObjectName(u"Image1"_s);
    Image1->setGeometry(13, 8, 371, 49);
    // Painted at this widget's device pixel ratio, so it matches the screen the box is created on.
    Image1->setPixmap(bannerPixmap(devicePixelRatioF()));

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(u"lblVersion"_s);
    lblVersion->setGeometry(13, 59, 371, 17);
    lblVersion->setAlignment(Qt::AlignCenter);
    lblVersion->setFont(small);

    rchvwAbout = new QTextBrowser(this);
    rchvwAbout->setObjectName(u"rchvwAbout"_s);
    // Scroll bars are hidden and interaction is off, so only the timer moves the credits.
    rchvwAbout->setGeometry(12, 78, 373, 89);
    rchvwAbout->setFrameShape(QFrame::NoFrame);
    rchvwAbout->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rchvwAbout->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rchvwAbout->setFocusPolicy(Qt::NoFocus);
    rchvwAbout->setTextInteractionFlags(Qt::NoTextInteraction);
    rchvwAbout->viewport()->setCursor(Qt::ArrowCursor);
    // A single step of 1 makes each timer tick scroll the credits by one pixel.
    rchvwAbout->verticalScrollBar()->setSingleStep(1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setGeometry(12, 172, 292, 78);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    QPalette cream = Panel1->palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xE6));
    Panel1->setPalette(cream);
    Panel1->setAutoFillBackground(true);

    lblRights = new QLabel(Panel1);
    lblRights->setObjectName(u"lblRights"_s);
    lblRights->setGeometry(4, 3, 284, 17);
    lblRights->setAlignment(Qt::AlignCenter);
    lblWebSite = linkLabel(Panel1, "lblWebSite");
    lblWebSite->setGeometry(10, 21, 276, 17);
    lblEmail = linkLabel(Panel1, "lblEmail");
    lblEmail->setGeometry(10, 39, 276, 17);
    lblTel = new QLabel(Panel1);
    lblTel->setObjectName(u"lblTel"_s);
    lblTel->setGeometry(10, 57, 276, 17);
    // Every contact line gets the 11-pixel font, and the underline of the two link labels is
    // carried over, because setFont would otherwise replace it.
    for (QLabel* label : { lblRights, lblWebSite, lblEmail, lblTel }) {
        QFont f = small;
        f.setUnderline(label->font().underline());
        label->setFont(f);
    }
    lblWebSite->installEventFilter(this);
    lblEmail->installEventFilter(this);

    btnOK = new QPushButton(this);
    btnOK->setObjectName(u"btnOK"_s);
    btnOK->setGeometry(312, 222, 74, 27);
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // FormCreate: captions, version, credits.
    setWindowTitle(tr("&About").remove(u'&'));
    btnOK->setText(tr("OK"));
    lblVersion->setText(VersionText(m_info.programFile));
    lblRights->setText(tr("\u00A9 The Corvane SMS developers. All rights reserved."));
    // This must follow setText, because the fit is measured on the label's current text.
    fitRightsLine();
    lblWebSite->setText(u"W : "_s + m_info.webSite);
    lblEmail->setText(u"E : "_s + m_info.supportEmail);
    lblTel->setText(u"T : "_s + m_info.telephone);
    buildCredits();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    // 50 ms per one-pixel step, about 20 pixels a second.
    Timer1->setInterval(ScrollInterval);
    connect(Timer1, &QTimer::timeout, this, &TfrmAbout::Timer1Timer);
    Timer1->start();
    btnOK->setFocus();
}

TfrmAbout::~TfrmAbout()
{
    lblWebSite->removeEventFilter(this);
    lblEmail->removeEventFilter(this);
}

// The box lives on the stack: exec() runs the modal loop, and the box is destroyed when its result
// is returned.
int TfrmAbout::ShowAbout(QWidget* owner, TAboutInfo info)
{
    TfrmAbout about(std::move(info), owner);
    return about.exec();
}

QString TfrmAbout::VersionText(const QString& programFile)
{
    // A file whose version cannot be read gives 0.0.0.0.
    const std::optional<corvane::sys::FileVersion> version = corvane::sys::readProgramVersion(programFile);
    if (!version)
        return u"0.0.0.0"_s;
    return corvane::sys::versionText(*version);
}

void TfrmAbout::buildCredits()
{
    QTextDocument* doc = rchvwAbout->document();
    // The logo is registered under about:logo, so the image format inserted below can refer to it
    // by that name.
    doc->clear();
    doc->setDocumentMargin(2);
    doc->addResource(QTextDocument::ImageResource, QUrl(u"about:logo"_s), logoImage(devicePixelRatioF()));

    // The viewer's text styles.
    auto charFormat = [](const QString& family, qreal points, bool bold, const QColor& color) {
        QTextCharFormat f;
        f.setFontFamilies({ family });
        f.setFontStyleHint(QFont::SansSerif);
        f.setFontPointSize(points);
        f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        f.setForeground(color);
        return f;
    };
    const QTextCharFormat names = charFormat(u"Arial"_s, 14, false, QColor(0xFF, 0xFF, 0x00));
    const QTextCharFormat heading = charFormat(u"Verdana"_s, 9, true, QColor(0x00, 0x00, 0xFF));
    const QTextCharFormat text = charFormat(u"Verdana"_s, 8, false, QColor(0x00, 0x00, 0x00));
    // Sky blue, dark enough to read on white.
    const QTextCharFormat subHeading = charFormat(u"Verdana"_s, 9, true, SubHeadingColor);
    QTextBlockFormat normal;
    normal.setAlignment(Qt::AlignLeft);
    QTextBlockFormat indent = normal;
    indent.setLeftMargin(10);

    QTextCursor c(doc);
    bool first = true;
    // A new document already has one empty block, so the first line formats that block instead of
    // inserting another; this avoids an empty first paragraph.
    auto line = [&](const QTextBlockFormat& block, const QTextCharFormat& format, const QString& content) {
        if (first) {
            c.setBlockFormat(block);
            c.setBlockCharFormat(format);
            first = false;
        } else {
            c.insertBlock(block, format);
        }
        c.insertText(content, format);
    };
    // Continues the current paragraph.
    auto append
        = [&](const QTextCharFormat& format, const QString& content) { c.insertText(content, format); };

    // Three blank lines in the 14-point format put space above the title; the four at the end
    // leave a gap before the scroll jumps back to the top.
    for (int i = 0; i < 3; ++i)
        line(normal, names, QString());
    line(normal, heading, u"Corvane SMS"_s);
    line(indent, subHeading, tr("A Corvane open messaging project"));
    // The logo sits in its own indented block, at the same 99 by 66 logical size as the painted
    // image.
    c.insertBlock(indent);
    QTextImageFormat logo;
    logo.setName(u"about:logo"_s);
    logo.setWidth(99);
    logo.setHeight(66);
    c.insertImage(logo);
    // An empty indented line followed by an appended heading gives an indented heading paragraph.
    line(indent, subHeading, QString());
    append(heading, tr("Architect & Developer"));
    line(indent, text, tr("The Corvane SMS developers"));
    line(indent, text, QString());
    line(indent, text, QString());
    append(heading, tr("Translators"));
    // QT_TR_NOOP only marks the strings for extraction; tr(language) translates each one at run
    // time.
    const char* const languages[] = {
        QT_TR_NOOP("Danish - "),
        QT_TR_NOOP("Dutch - "),
        QT_TR_NOOP("German - "),
        QT_TR_NOOP("Italian - "),
        QT_TR_NOOP("Portuguese (Brazilian) - "),
        QT_TR_NOOP("Romanian - "),
        QT_TR_NOOP("Slovenian - "),
        QT_TR_NOOP("Swedish - "),
    };
    for (const char* language : languages)
        line(indent, text, tr(language) + tr("the Corvane community translators"));
    for (int i = 0; i < 4; ++i)
        line(normal, names, QString());
    // Lay the text out now, so that the scroll range is known from the start.
    rchvwAbout->document()->setTextWidth(rchvwAbout->viewport()->width());
    // The credits start at the top.
    rchvwAbout->verticalScrollBar()->setValue(0);
}

void TfrmAbout::fitRightsLine()
{
    // The rights notice is one centred line with a margin on both sides: a
    // translation that is too long for the panel gets a smaller font.
    const int room = lblRights->width() - 2 * RightsMargin;
    // The font shrinks one pixel at a time until the text fits inside the width less both margins,
    // stopping at 7 pixels even if it still does not fit. For example, the 284-wide label leaves
    // 276 pixels of room.
    QFont font = lblRights->font();
    while (QFontMetrics(font).horizontalAdvance(lblRights->text()) > room && font.pixelSize() > 7)
        font.setPixelSize(font.pixelSize() - 1);
    lblRights->setFont(font);
}

void TfrmAbout::Timer1Timer()
{
    QScrollBar* bar = rchvwAbout->verticalScrollBar();
    // At the maximum the next tick jumps back to the top, so the credits loop for as long as the
    // box is open.
    if (bar->value() == bar->maximum())
        bar->setValue(0);
    else
        bar->setValue(bar->value() + bar->singleStep());
}

void TfrmAbout::lblWebSiteClick()
{
    // Opened through the shell; a failure is not reported.
    corvane::ui::Shell::openUrl(QUrl(m_info.helpUrl));
}

void TfrmAbout::lblEmailClick()
{
    QUrl mail;
    mail.setScheme(u"mailto"_s);
    // The address becomes the path of a mailto URL, giving mailto:address.
    mail.setPath(m_info.supportEmail);
    corvane::ui::Shell::openUrl(mail);
}

void TfrmAbout::paintEvent(QPaintEvent* event)
{
    // The background is painted first; the light top and left edges, dark bottom and right edges
    // and the grey inner frame then give the frameless box a raised rim.
    QDialog::paintEvent(event);
    // The bevel along the edge of the borderless box.
    QPainter p(this);
    const QRect r = rect();
    p.setPen(QColor(0xE8, 0xE8, 0xE8));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(QColor(0xB0, 0xB0, 0xB0));
    // The inner frame is inset by 2 on each side; drawRect with a 1-pixel pen covers one extra
    // pixel right and below, hence -3.
    p.drawRect(r.adjusted(2, 2, -3, -3));
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // Centred on the owner (on its screen when there is none).
    const QWidget* over = m_owner ? m_owner->window() : nullptr;
    // The owner's window is used only while it is visible, otherwise the available area of the
    // box's own screen; an invalid rectangle leaves the position unchanged. The move comes before
    // the base showEvent, so the box appears already in place.
    const QRect area = over && over->isVisible() ? over->frameGeometry()
        : screen()                               ? screen()->availableGeometry()
                                                 : QRect();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release counts as a click; every event is still passed to the base
    // filter, so none is consumed here.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblWebSite)
            lblWebSiteClick();
        else if (watched == lblEmail)
            lblEmailClick();
    }
    return QDialog::eventFilter(watched, event);
}
