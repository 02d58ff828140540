#include "client/status/TfrmSentMessages.h"

#include "client/widgets/ErrorBox.h"
#include "client/widgets/WindowPlacement.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/status/StatusTexts.h"
#include "client/store/CVSMSDM.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/ui/WindowLook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;
using corvane::dataset::DataSetModel;
using corvane::dataset::FieldDef;
using corvane::dataset::FieldType;

namespace {

const QString kSentMessageID = u"SentMessageID"_s;
const QString kMsgStatus = u"MsgStatus"_s;
const QString kStatus = u"Status"_s;
const QString kStatusChangePending = u"StatusChangePending"_s;
// Sender, To (Name), To (Number), Sent. The name is rarely filled in; the
// number and the date get room for their whole text first.
constexpr std::array<double, 4> kColumnShares = { 0.2, 0.16, 0.255, 0.3 };
enum Column
{
    SenderColumn,
    NameColumn,
    NumberColumn,
    SentColumn
};
// The longest number the log holds, and a date and time that is about the
// widest the locale writes.
const QString kWidestNumber = u"8888888888888888"_s;

// The longest the window's thread works on in one go on background work (the
// check of recent messages, a large status refresh) before the event loop
// runs again: half a frame, so the window keeps painting smoothly.
constexpr qint64 kSliceMs = 8;
// The check of recent messages starts this long after the window opened, when
// it has painted and the user can work in it.
constexpr int kRecentCheckDelayMs = 100;

// To the nearest whole number, a half to the even neighbour.
int roundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5 + 1e-9)
        return int(lower) + 1;
    if (fraction < 0.5 - 1e-9)
        return int(lower);
    return int(std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1);
}

} // namespace

TfrmSentMessages::TfrmSentMessages(TDM& dm, QWidget* owner)
    : QDialog(owner)
    , m_dm(dm)
    , m_now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"frmSentMessages"_s);
    setProperty("helpContext", HelpContext);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A title bar with a close button and no maximise button on every platform.
    corvane::ui::setDialogFrame(this);
    setSizeGripEnabled(true);
    buildControls();
    corvane::ui::showFocusFrames(this);
    FormCreate();
}

TfrmSentMessages::~TfrmSentMessages()
{
    Timer1->stop();
    DBGrid1->setModel(nullptr);
    delete m_gridModel;
    m_gridModel = nullptr;
}

void TfrmSentMessages::ShowSentMessages(TDM& dm, QWidget* owner)
{
    TfrmSentMessages window(dm, owner);
    window.exec();
}

void TfrmSentMessages::buildControls()
{
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(u"DBGrid1"_s);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setShowGrid(true);
    DBGrid1->setWordWrap(false);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    corvane::ui::setUniformRows(DBGrid1);
    DBGrid1->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(u"lblMessage"_s);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_s);
    const auto memo = [this](const QString& name) {
        auto* m = new QPlainTextEdit(this);
        m->setObjectName(name);
        m->setReadOnly(true);
        m->setTabChangesFocus(true);
        m->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m->setFixedHeight(89);
        return m;
    };
    DBMemo1 = memo(u"DBMemo1"_s);
    DBMemo2 = memo(u"DBMemo2"_s);
    lblMessage->setBuddy(DBMemo1);
    lblStatus->setBuddy(DBMemo2);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(RefreshIntervalMs);

    auto* layout = new QGridLayout(this);
    layout->addWidget(DBGrid1, 0, 0, 1, 2);
    layout->addWidget(lblMessage, 1, 0);
    layout->addWidget(lblStatus, 1, 1);
    layout->addWidget(DBMemo1, 2, 0);
    layout->addWidget(DBMemo2, 2, 1);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    // Column titles and memos stay readable at the smallest size.
    setMinimumSize(DesignWidth, DesignHeight * 4 / 5);
    resize(DesignWidth, DesignHeight);
}

void TfrmSentMessages::FormCreate()
{
    // 1. Captions.
    setWindowTitle(tr("Sent Messages"));
    lblMessage->setText(tr("&Message"));
    lblStatus->setText(tr("&Status"));
    DBGrid1->setAccessibleName(tr("Sent Messages"));
    DBMemo1->setAccessibleName(tr("Message"));
    DBMemo2->setAccessibleName(tr("Status"));
    // 2.
    m_statusPending = false;
    // 3. A cursor of our own, oldest first, with the two calculated fields.
    m_cds = std::make_unique<Cursor>(m_dm.cdsSentMessage()->table());
    m_cds->addCalculatedField(FieldDef(kStatus, FieldType::String, 50));
    m_cds->addCalculatedField(FieldDef(kStatusChangePending, FieldType::Boolean));
    m_cds->setCalcFieldsHook([this](Cursor& dataSet) { cdsSentMessageCalcFields(dataSet); });
    m_cds->setIndexFieldNames(kSentMessageID);
    m_pendingField = m_cds->fieldIndex(kStatusChangePending);
    // 4. The grid's four columns.
    m_gridModel = new DataSetModel(m_cds.get(),
        { { u"Sender"_s, tr("Sender") }, { u"RName"_s, tr("To (Name)") }, { u"RNumber"_s, tr("To (Number)") },
            { u"DTSent"_s, tr("Sent") } });
    DBGrid1->setModel(m_gridModel);

    connect(Timer1, &QTimer::timeout, this, &TfrmSentMessages::Timer1Timer);
    connect(m_cds.get(), &Cursor::scrolled, this, &TfrmSentMessages::showCurrent);
    connect(m_cds.get(), &Cursor::dataChanged, this, [this] {
        showCurrent();
        computeShownRows();
    });
    connect(m_gridModel, &DataSetModel::currentRowChanged, this, [this](int row) {
        if (row < 0)
            return;
        QItemSelectionModel* selection = DBGrid1->selectionModel();
        if (selection->currentIndex().row() != row) {
            const QSignalBlocker block(selection);
            selection->setCurrentIndex(
                m_gridModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            DBGrid1->viewport()->update();
        }
    });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) {
            if (current.isValid() && current.row() != m_gridModel->currentRow())
                RunGuarded(this, [&] { m_gridModel->setCurrentRow(current.row()); });
        });
    connect(DBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, &TfrmSentMessages::computeShownRows);

    // 5. Open: the rows that fill the grid are calculated, which may find a pending message.
    m_cds->first();
    if (QLayout* l = layout())
        l->activate();
    FormResize();
    computeShownRows();
    showCurrent();
    // 6. The first refresh; a failure is shown and the window still opens.
    RunGuarded(this, [this] { RefreshStatuses(); });
    // 7. Only the rows in view have been looked at. When none of them waits
    // for a status, the messages of the last two days, in view or not, are
    // looked at in the background (newest first), so that a recent message
    // further down asks for its status at once rather than at the next tick.
    if (!m_statusPending && m_cds->recordCount() > 0) {
        m_recentSinceMs = m_now().addDays(-2).toMSecsSinceEpoch();
        m_recentRow = m_cds->recordCount() - 1;
        QTimer::singleShot(kRecentCheckDelayMs, this, &TfrmSentMessages::checkRecentMessages);
    }
}

void TfrmSentMessages::checkRecentMessages()
{
    if (m_recentRow < 0)
        return;
    if (m_statusPending) {
        // Found on the way (the user scrolled to one): the timer asks.
        m_recentRow = -1;
        return;
    }
    if (m_applying) {
        // A refresh is being written in slices: it goes first, the check waits.
        QTimer::singleShot(kRecentCheckDelayMs, this, &TfrmSentMessages::checkRecentMessages);
        return;
    }
    // In slices, as large refreshes are: the window answers between them.
    QElapsedTimer slice;
    slice.start();
    const int sentField = m_cds->fieldIndex(u"DTSent"_s);
    for (; m_recentRow >= 0 && !m_statusPending && slice.elapsed() < kSliceMs; --m_recentRow) {
        if (m_recentRow >= m_cds->recordCount())
            continue;
        // A scheduled message may sit anywhere in the log: every row's time is read.
        // Compared as moments since the epoch: the log's times are UTC, so no
        // time-zone rule is looked up per row.
        const QDateTime sent = m_cds->valueAt(m_recentRow, sentField).toDateTime();
        if (!sent.isValid() || sent.toMSecsSinceEpoch() >= m_recentSinceMs)
            (void)m_cds->valueAt(m_recentRow, m_pendingField);
    }
    if (m_statusPending) {
        m_recentRow = -1;
        RunGuarded(this, [this] { RefreshStatuses(); });
        return;
    }
    // As long a pause as the slice took: the window's thread is never kept
    // busy by the check more than half the time.
    if (m_recentRow >= 0)
        QTimer::singleShot(kSliceMs, this, &TfrmSentMessages::checkRecentMessages);
}

void TfrmSentMessages::cdsSentMessageCalcFields(Cursor& dataSet)
{
    QString errorText;
    QString statusText;
    bool pending = false;
    const QString errorCode = dataSet.fieldByName(u"ErrorCode"_s).asString();
    if (!errorCode.isEmpty())
        errorText = ErrorCodeText(errorCode);
    const QString status = dataSet.fieldByName(kMsgStatus).asString();
    if (status.isEmpty()) {
        pending = true;
    } else {
        statusText = MsgStatusText(status);
        const std::optional<int> code = StatusCodeNumber(status);
        if (code && IsInterimStatus(*code)) {
            // Both sides as moments: the log holds UTC.
            const QDateTime sent = dataSet.fieldByName(u"DTSent"_s).asDateTime();
            pending = !sent.isValid() || m_now().addDays(2) > sent;
        }
    }
    const QString text = errorText.isEmpty()
        ? statusText
        : tr("Error") + errorText + QStringLiteral(" : ") + tr("Status") + statusText;
    dataSet.fieldByName(kStatus).setAsString(text);
    dataSet.fieldByName(kStatusChangePending).setAsBoolean(pending);
    if (pending)
        SetStatusPending(true);
}

void TfrmSentMessages::computeShownRows()
{
    if (!m_cds || m_pendingField < 0)
        return;
    const int rows = m_cds->recordCount();
    if (rows == 0)
        return;
    int first = 0;
    int last = rows - 1;
    if (DBGrid1->isVisible()) {
        first = std::max(0, DBGrid1->rowAt(0));
        const int bottom = DBGrid1->rowAt(std::max(0, DBGrid1->viewport()->height() - 1));
        if (bottom >= 0)
            last = bottom;
    } else {
        // Not shown yet: the rows that will fill the grid at its present size.
        const int rowHeight = std::max(1, DBGrid1->verticalHeader()->defaultSectionSize());
        const int height = DBGrid1->height() - DBGrid1->horizontalHeader()->sizeHint().height();
        last = std::min(rows - 1, std::max(0, height) / rowHeight);
    }
    for (int row = first; row <= last && row < rows; ++row)
        (void)m_cds->valueAt(row, m_pendingField);
}

void TfrmSentMessages::showCurrent()
{
    const bool has = m_cds && !m_cds->isEmpty();
    DBMemo1->setPlainText(has ? m_cds->fieldByName(u"Msg"_s).asString() : QString());
    DBMemo2->setPlainText(has ? m_cds->fieldByName(kStatus).asString() : QString());
}

void TfrmSentMessages::SetStatusPending(bool value)
{
    m_statusPending = value;
    if (value && !Timer1->isActive())
        Timer1->start();
    else if (!value)
        Timer1->stop();
}

void TfrmSentMessages::Timer1Timer()
{
    RunGuarded(this, [this] { RefreshStatuses(); });
}

void TfrmSentMessages::RefreshStatuses()
{
    if (!m_statusPending)
        return;
    Timer1->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool following = true;
    const auto restore = qScopeGuard([&] {
        if (!following)
            m_cds->enableControls();
        QApplication::restoreOverrideCursor();
        Timer1->start();
    });
    const std::unique_ptr<TStatusUpdateArray> updates = m_dm.GetSessionService()->CheckForStatusUpdates();
    m_cds->disableControls();
    following = false;
    ApplyStatusUpdates(updates.get());
    Q_EMIT statusesRefreshed(updates ? updates->Count() : 0);
}

void TfrmSentMessages::ApplyStatusUpdates(const TStatusUpdateArray* updates)
{
    if (!updates)
        return;
    // The grid and memos follow again once every update is in.
    m_cds->disableControls();
    const QPointer<TfrmSentMessages> alive(this);
    const auto follow = qScopeGuard([this, &alive] {
        if (alive)
            m_cds->enableControls();
    });
    const corvane::dataset::Bookmark current = m_cds->bookmark();
    m_applying = true;
    const auto applied = qScopeGuard([this, &alive] {
        if (alive)
            m_applying = false;
    });
    {
        // Written to the file once, after the last update.
        TDM::BulkUpdate bulk(m_dm);
        const int statusField = m_cds->fieldIndex(kMsgStatus);
        // A large refresh is applied in slices: between them the event loop
        // runs (timers, painting; not the user's input, which waits), so the
        // window never freezes for long. The file is written once, at the end.
        QElapsedTimer slice;
        slice.start();
        for (int i = 0; i < updates->Count(); ++i) {
            if (slice.elapsed() >= kSliceMs) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                if (!alive)
                    return;
                slice.restart();
            }
            const TStatusUpdate* update = updates->Items(i);
            if (!update || !m_cds->findKey({ update->ID }))
                continue;
            m_cds->edit();
            m_cds->field(statusField).setAsString(update->Status);
            m_cds->post();
        }
    }
    if (current.isValid())
        m_cds->gotoBookmark(current);
}

int TfrmSentMessages::ColumnTextRoom(int column) const
{
    QString widest;
    if (column == NumberColumn) {
        widest = kWidestNumber;
    } else if (column == SentColumn) {
        const QLocale locale;
        for (const QTime time : { QTime(10, 58, 58), QTime(22, 58, 58) }) {
            const QString text = locale.toString(QDateTime(QDate(2026, 12, 28), time), QLocale::ShortFormat);
            if (DBGrid1->fontMetrics().horizontalAdvance(text) > DBGrid1->fontMetrics().horizontalAdvance(widest))
                widest = text;
        }
    } else {
        return DBGrid1->horizontalHeader()->sectionSizeHint(column);
    }
    // The cell's own margins, as the item delegate lays the text out, and the grid line.
    const int margin = DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DBGrid1) + 1;
    const int text = DBGrid1->fontMetrics().horizontalAdvance(widest) + 2 * margin + 2;
    return std::max(text, DBGrid1->horizontalHeader()->sectionSizeHint(column));
}

void TfrmSentMessages::FormResize()
{
    if (!m_gridModel)
        return;
    const int width = DBGrid1->width();
    std::array<int, 4> widths {};
    for (size_t column = 0; column < widths.size(); ++column)
        widths[column] = roundHalfEven(width * kColumnShares[column]);
    // The number and the date are never cut: they take what they need from
    // the name first, then from the sender.
    const int total = widths[0] + widths[1] + widths[2] + widths[3];
    for (const Column column : { NumberColumn, SentColumn })
        widths[column] = std::max(widths[column], ColumnTextRoom(column));
    int rest = total - widths[NumberColumn] - widths[SentColumn];
    const int senderShare = roundHalfEven(rest * kColumnShares[SenderColumn]
        / (kColumnShares[SenderColumn] + kColumnShares[NameColumn]));
    if (rest < widths[SenderColumn] + widths[NameColumn]) {
        widths[SenderColumn] = std::max(0, senderShare);
        widths[NameColumn] = std::max(0, rest - widths[SenderColumn]);
    }
    for (size_t column = 0; column < widths.size(); ++column)
        DBGrid1->setColumnWidth(int(column), widths[column]);
}

void TfrmSentMessages::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (QLayout* l = layout())
        l->activate();
    FormResize();
    computeShownRows();
}

void TfrmSentMessages::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    // Centred on the main window.
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        corvane::widgets::centreOnWindow(this, owner);
    DBGrid1->setFocus(Qt::OtherFocusReason);
}
