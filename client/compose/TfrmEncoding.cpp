/*
 * Builds a dialog that lists the characters forcing UCS-2, first those of the message text and
 * then those of the signature, one line per distinct character, each described by DescribeChar
 * with its code point and GSM 7-bit look-alike. The constructor counts repeats in a map keyed by
 * code point but adds lines in first-seen order, and it marks signature lines. "Replace
 * look-alikes" is enabled only when some character of the text, not the signature, has a
 * look-alike. The buttons end the dialog with Replace or Closed for the caller to act on; the
 * dialog itself changes no text.
 */
#include "client/compose/TfrmEncoding.h"

#include "client/widgets/WindowPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;
using GsmEncoding::TForcingChar;

namespace {

// Characters that show nothing by themselves are named by their code only.
QString shown(char32_t c)
{
    // Space separators, control and format characters give an empty string, so DescribeChar shows
    // the code alone, for example U+00A0 for a non-breaking space.
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Separator_Space || category == QChar::Other_Control || category == QChar::Other_Format)
        return QString();
    return QString::fromUcs4(&c, 1);
}

} // namespace

QString TfrmEncoding::DescribeChar(const TForcingChar& c)
{
    // The code point as at least four upper-case hex digits: U+2019 for a right single quote,
    // U+1F600 for a five-digit one.
    const QString code = u"U+"_s + u"%1"_s.arg(uint(c.character), 4, 16, QLatin1Char('0')).toUpper();
    const QString what = shown(c.character);
    // A visible character leads and its code follows in brackets; when shown returns empty, the
    // code alone is the name.
    const QString name = what.isEmpty() ? code : what + u"   ("_s + code + u')';
    if (c.lookAlike.isEmpty())
        return tr("%1: no GSM 7-bit look-alike").arg(name);
    // A look-alike that is a single blank would be invisible in the line, so it is written out in
    // words.
    const QString lookAlike = c.lookAlike == u" "_s ? tr("a space") : c.lookAlike;
    return tr("%1: can be replaced by %2").arg(name, lookAlike);
}

TfrmEncoding::TfrmEncoding(const QList<TForcingChar>& inText, const QList<TForcingChar>& inSignature, QWidget* owner)
    : QDialog(owner)
{
    setObjectName(u"frmEncoding"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);

    lblExplain = new QLabel(this);
    lblExplain->setObjectName(u"lblExplain"_s);
    lblExplain->setWordWrap(true);
    lstChars = new QListWidget(this);
    lstChars->setObjectName(u"lstChars"_s);
    btnReplace = new QPushButton(this);
    btnReplace->setObjectName(u"btnReplace"_s);
    btnClose = new QPushButton(this);
    btnClose->setObjectName(u"btnClose"_s);

    // One line per different character, with how often it occurs.
    bool anyLookAlike = false;
    auto addLines = [&](const QList<TForcingChar>& chars, const QString& where) {
        // The map sorts by code point, so the separate order list keeps lines in first-appearance
        // order; try_emplace keeps the first TForcingChar of each code point and only raises its
        // count after that. Example: ’ “ ’ gives ’ with count 2, then “ with count 1.
        std::map<char32_t, std::pair<TForcingChar, int>> counted;
        QList<char32_t> order;
        for (const TForcingChar& c : chars) {
            auto [it, added] = counted.try_emplace(c.character, c, 0);
            ++it->second.second;
            if (added)
                order.append(c.character);
        }
        for (char32_t key : order) {
            const auto& [c, count] = counted.at(key);
            QString line = DescribeChar(c);
            // %n picks the plural form for the count; a character seen once gets no count at all.
            if (count > 1)
                line += tr(" (%n times)", nullptr, count);
            if (!where.isEmpty())
                line += u' ' + where;
            lstChars->addItem(line);
        }
    };
    addLines(inText, QString());
    addLines(inSignature, tr("(in the signature)"));
    // Only the text's characters count, since the signature is changed elsewhere; look-alikes
    // found only in the signature leave Replace disabled.
    for (const TForcingChar& c : inText)
        anyLookAlike = anyLookAlike || !c.lookAlike.isEmpty();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnReplace);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblExplain);
    layout->addWidget(lstChars, 1);
    layout->addLayout(buttons);

    setWindowTitle(tr("Message Encoding"));
    lblExplain->setText(tr("These characters make the message UCS-2, which carries only 70 characters a part "
                           "(67 in a longer message) instead of 160 (153). They are highlighted in the message."));
    lblExplain->setBuddy(lstChars);
    lstChars->setAccessibleName(tr("Characters that need UCS-2"));
    btnReplace->setText(tr("&Replace look-alikes"));
    btnReplace->setToolTip(tr("Replace curly quotes, dashes, the ellipsis and non-breaking spaces by their GSM "
                              "7-bit look-alikes (Ctrl+Z in the message takes it back)"));
    btnReplace->setAccessibleName(tr("Replace look-alikes"));
    // With nothing replaceable, Replace is disabled and Close becomes the default, so Enter always
    // reaches an enabled button.
    btnReplace->setEnabled(anyLookAlike);
    btnReplace->setDefault(anyLookAlike);
    btnClose->setText(tr("Close"));
    btnClose->setAccessibleName(tr("Close"));
    btnClose->setDefault(!anyLookAlike);
    // exec() returns these codes to the caller: Replace is 3 and Closed is 0.
    connect(btnReplace, &QPushButton::clicked, this, [this] { done(Replace); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(Closed); });

    if (lstChars->count() > 0)
        lstChars->setCurrentRow(0);
    // Wide enough for the longest line shown (one without a look-alike is
    // longer than the sample), so that no line is cut.
    const int widestLine = std::max(lstChars->sizeHintForColumn(0),
        fontMetrics().horizontalAdvance(DescribeChar(TForcingChar { 0, 1, U'\u2019', u"'"_s })));
    // The widest text plus both frame edges, a vertical scroll bar and 16 pixels of slack, so the
    // list never needs to scroll sideways.
    lstChars->setMinimumWidth(
        widestLine + 2 * lstChars->frameWidth() + lstChars->verticalScrollBar()->sizeHint().width() + 16);
    lblExplain->setMinimumWidth(lstChars->minimumWidth());
    layout->activate();
    // The explanation wraps, so its height depends on width; when the layout reports a height for
    // the hint width, the larger of that and the hint height keeps the wrapped text from being
    // clipped.
    setMinimumSize(QSize(sizeHint().width(), layout->heightForWidth(sizeHint().width()) > 0
                                                 ? std::max(sizeHint().height(), layout->heightForWidth(sizeHint().width()))
                                                 : sizeHint().height()));
    // The dialog starts at least 14 text lines tall, so several characters show without scrolling.
    resize(sizeHint().expandedTo(QSize(0, fontMetrics().height() * 14)));
    corvane::widgets::centreOnWindow(this, owner);
    lstChars->setFocus();
}

TfrmEncoding::~TfrmEncoding() = default;
