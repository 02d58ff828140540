/*
 * Shows a TSendPreview in a modal dialog: a read-only table of the messages, the sender, the
 * totals, a credit warning and two buttons. TPreviewModel reads the rows by reference from the
 * dialog's own copy of the preview. It reports only the first FirstChunk rows at first and then
 * doubles that count each time a view asks for more through canFetchMore and fetchMore. Row
 * heights and column widths come from fixed samples and the header titles, never from the rows, so
 * opening costs the same for any batch size. "Send Now" closes with accept and "Back" with reject.
 */
#include "client/send/TfrmPreview.h"

#include "client/send/SendDialogs.h"
#include "client/send/TextMsgList.h"
#include "client/widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The message column shows one line; the whole text is its tooltip.
QString oneLine(const QString& text)
{
    // CR LF is replaced first so that a Windows line break becomes one space rather than two; lone
    // LF or CR are replaced afterwards, so "a\r\nb" becomes "a b".
    QString line = text;
    line.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ');
    return line;
}
} // namespace

// The views start with min(row count, FirstChunk) rows: 100 rows gives 100, 2000 rows gives 512,
// and an empty preview gives 0.
TPreviewModel::TPreviewModel(const TSendPreview& preview, QObject* parent)
    : QAbstractTableModel(parent)
    , m_preview(preview)
    , m_rows(int(std::min<qsizetype>(preview.rows.size(), FirstChunk)))
{ }

int TPreviewModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has rows; a table cell never has children.
    return parent.isValid() ? 0 : m_rows;
}

bool TPreviewModel::canFetchMore(const QModelIndex& parent) const
{
    // More rows are waiting while fewer have been handed out than the preview holds. m_rows is 0
    // only when the preview is empty, so doubling never gets stuck at zero.
    return !parent.isValid() && m_rows < m_preview.rows.size();
}

void TPreviewModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // Each step doubles what the views have: the end is a few steps away.
    const int rows = int(std::min<qsizetype>(m_preview.rows.size(), qsizetype(m_rows) * 2));
    // For 2000 rows the count goes 512, 1024, then min(2000, 2048) = 2000. beginInsertRows takes
    // the last new row inclusively, hence rows - 1, and m_rows must change between begin and end
    // so the views read the new count.
    beginInsertRows({}, m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}

int TPreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TPreviewModel::data(const QModelIndex& index, int role) const
{
    // Rows past m_rows have not been reported to the views yet, so they get no data.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const TPreviewRow& row = m_preview.rows[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case colRecipient:
            return row.name;
        case colNumber:
            return row.number;
        case colText:
            return oneLine(row.fullText);
        case colCharacters:
            return row.characters;
        case colPackets:
            return row.packets;
        case colEncoding:
            // The encoding cell shows the name GsmEncoding gives the row's encoding.
            return GsmEncoding::EncodingName(row.encoding);
        case colParts:
            return row.parts;
        case colCredits:
            return row.credits;
        case colWarning:
            return row.warning;
        default:
            return {};
        }
    }
    // Only the message column, which is cut to one line for display, and a warning cell with text
    // have tooltips, so empty warning cells show no blank tip.
    if (role == Qt::ToolTipRole) {
        if (index.column() == colText)
            return row.fullText;
        if (index.column() == colWarning && !row.warning.isEmpty())
            return row.warning;
        return {};
    }
    // Counting columns are right-aligned and every other column is left-aligned. The flags are
    // returned as an int inside the QVariant.
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case colCharacters:
        case colPackets:
        case colParts:
        case colCredits:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    return {};
}

QVariant TPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Row headers number the rows from 1, not from 0.
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case colRecipient:
        return tr("Recipient");
    case colNumber:
        return tr("Number");
    case colText:
        return tr("Message");
    case colCharacters:
        return tr("Characters");
    case colPackets:
        return tr("Packets");
    case colEncoding:
        return tr("Encoding");
    case colParts:
        return tr("Parts");
    case colCredits:
        return tr("Credits");
    case colWarning:
        return tr("Warning");
    default:
        return {};
    }
}

// The three figures always share the first line. Each extra line is added only when its count is
// above zero, and tr with %n passes the count so the translation can pick its plural form.
QString TfrmPreview::TotalsText(const TSendPreview& preview)
{
    QString text = tr("Messages: %1    Credits: %2    Credit left after sending: %3")
                       .arg(preview.messages)
                       .arg(preview.credits)
                       .arg(preview.CreditLeft());
    if (preview.undecided > 0)
        text += u"\n"_s + tr("%n message(s) need a decision in the repair dialog and are not counted.", nullptr,
                              preview.undecided);
    if (preview.refused > 0)
        text += u"\n"_s + tr("%n message(s) cannot be sent as their number is written and are not counted.",
                              nullptr, preview.refused);
    return text;
}

TfrmPreview::TfrmPreview(const TSendPreview& preview, QWidget* owner)
    : QDialog(owner)
    , m_preview(preview)
{
    setObjectName(u"frmPreview"_s);
    corvane::send::setDialogFrame(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setSizeGripEnabled(true);

    lblFrom = new QLabel(this);
    lblFrom->setObjectName(u"lblFrom"_s);
    grdPreview = new QTableView(this);
    grdPreview->setObjectName(u"grdPreview"_s);
    // The model is built over m_preview, the dialog's copy, not over the caller's argument, so its
    // reference stays valid for as long as the dialog holds that copy.
    m_model = new TPreviewModel(m_preview, this);
    grdPreview->setModel(m_model);
    grdPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPreview->setSelectionMode(QAbstractItemView::SingleSelection);
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setWordWrap(false);
    grdPreview->setTabKeyNavigation(false);
    grdPreview->setAlternatingRowColors(true);
    // Fixed row heights and column widths from the header texts, never from
    // the rows: a preview of ten thousand messages opens at once.
    grdPreview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row gets the same height, one line of the table's font plus 6 pixels, so the view
    // never measures row contents.
    grdPreview->verticalHeader()->setDefaultSectionSize(grdPreview->fontMetrics().height() + 6);
    QHeaderView* header = grdPreview->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    const QFontMetrics fm = grdPreview->fontMetrics();
    // The sample's width gets 12 pixels of margin before it is compared with the header's own size
    // hint.
    const auto widthFor = [&](int column, const QString& sample) {
        // The title as the skin's header draws it, or the sample, whichever is wider.
        grdPreview->setColumnWidth(column, std::max(fm.horizontalAdvance(sample) + 12, header->sectionSizeHint(column)));
    };
    // Each sample is sized like a typical cell. Longer values are cut off in the cell, and the
    // column can be widened by hand because the sections are Interactive.
    widthFor(TPreviewModel::colRecipient, u"Anna Thompson"_s);
    widthFor(TPreviewModel::colNumber, u"447700900123"_s);
    widthFor(TPreviewModel::colText, QString(20, u'n'));
    widthFor(TPreviewModel::colCharacters, u"000"_s);
    widthFor(TPreviewModel::colPackets, u"0"_s);
    widthFor(TPreviewModel::colEncoding, GsmEncoding::EncodingName(GsmEncoding::TMsgEncoding::Gsm7));
    widthFor(TPreviewModel::colParts, u"0"_s);
    widthFor(TPreviewModel::colCredits, u"0"_s);
    widthFor(TPreviewModel::colWarning, QString(16, u'n'));

    lblTotals = new QLabel(this);
    lblTotals->setObjectName(u"lblTotals"_s);
    // One line a figure, never wrapped: the window's minimum size holds every line.
    lblTotals->setWordWrap(false);
    // The credit warning is one long sentence, so unlike the totals it may wrap.
    lblCreditWarning = new QLabel(this);
    lblCreditWarning->setObjectName(u"lblCreditWarning"_s);
    lblCreditWarning->setWordWrap(true);
    btnSend = new QPushButton(this);
    btnSend->setObjectName(u"btnSend"_s);
    btnBack = new QPushButton(this);
    btnBack->setObjectName(u"btnBack"_s);
    // Back, not Send, is the default button, so pressing Enter never sends.
    btnBack->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnBack);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFrom);
    layout->addWidget(grdPreview, 1);
    layout->addWidget(lblTotals);
    layout->addWidget(lblCreditWarning);
    layout->addLayout(buttons);

    setWindowTitle(tr("Send Preview"));
    lblFrom->setText(tr("From: %1").arg(m_preview.sender));
    lblFrom->setBuddy(grdPreview);
    grdPreview->setAccessibleName(tr("Messages to send"));
    lblTotals->setText(TotalsText(m_preview));
    lblTotals->setAccessibleName(tr("Totals"));
    // The totals can be reached with Tab and selected with the mouse or keyboard, so their text
    // can be read and copied.
    lblTotals->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lblTotals->setFocusPolicy(Qt::TabFocus);
    // The warning shows only when the preview reports too little credit; otherwise it is hidden
    // and takes no room in the layout.
    if (!m_preview.EnoughCredit()) {
        lblCreditWarning->setText(
            tr("Not enough credit: sending would be refused. Buy more credit or remove recipients."));
    } else {
        lblCreditWarning->hide();
    }
    btnSend->setText(tr("&Send Now"));
    btnSend->setAccessibleName(tr("Send Now"));
    // Sending is possible when at least one message is counted or still waits for a decision.
    // Messages 0 and undecided 2 enables it, while messages 0 and refused 5 leaves it disabled.
    btnSend->setEnabled(m_preview.messages + m_preview.undecided > 0);
    btnBack->setText(tr("&Back"));
    btnBack->setAccessibleName(tr("Back"));
    connect(btnSend, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);

    // The full table width is the row header, the frame on both sides, 24 extra pixels, and every
    // column.
    int tableWidth = grdPreview->verticalHeader()->sizeHint().width() + grdPreview->frameWidth() * 2 + 24;
    for (int column = 0; column < TPreviewModel::ColumnCount; ++column)
        tableWidth += grdPreview->columnWidth(column);
    // The table's minimum width stops at 640 so that a wide set of columns does not force a huge
    // minimum window. Its minimum height is six lines.
    grdPreview->setMinimumSize(std::min(tableWidth, 640), fm.height() * 6);
    // Wide enough for every column where the screen allows.
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    // The dialog may take 90% of the usable width of the owner's screen, or of the primary screen:
    // 1920 pixels gives 1728. Without any screen the limit is 1000.
    const int widest = screen ? screen->availableGeometry().width() * 9 / 10 : 1000;
    // The width is the table plus 24 pixels, capped at that limit but never below the layout's
    // size hint. The height is 28 lines of the table font.
    resize(std::max(sizeHint().width(), std::min(tableWidth + 24, widest)), fm.height() * 28);
    corvane::widgets::centreOnWindow(this, owner);
    // The first row becomes current only when there is one, so an empty preview has no current
    // index.
    if (m_model->rowCount() > 0)
        grdPreview->setCurrentIndex(m_model->index(0, 0));
    grdPreview->setFocus();
}

TfrmPreview::~TfrmPreview() = default;
