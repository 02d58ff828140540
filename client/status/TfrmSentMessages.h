#pragma once
// The sent-messages view: every message the client has handed to the server,
// from the sent-message log, with the text and the delivery status of the
// selected one in words. While it is open and some message may still change
// status, it asks the server for status updates when it opens and every ten
// minutes, and writes them into the log.
#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QTableView;
class QTimer;
class TDM;
class TStatusUpdateArray;
namespace corvane::dataset {
class Cursor;
class DataSetModel;
} // namespace corvane::dataset

class TfrmSentMessages : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 20;
    static constexpr int RefreshIntervalMs = 600000;
    static constexpr int DesignWidth = 566;
    static constexpr int DesignHeight = 417;

    explicit TfrmSentMessages(TDM& dm, QWidget* owner = nullptr);
    ~TfrmSentMessages() override;

    // Opens the view modally over `owner` and frees it afterwards.
    static void ShowSentMessages(TDM& dm, QWidget* owner);

    // Computes Status and StatusChangePending of the record being calculated.
    void cdsSentMessageCalcFields(corvane::dataset::Cursor& dataSet);
    // Shares of the grid's width for the four columns; the number and the
    // date always get the room their whole text needs.
    void FormResize();
    // The width a column needs to show its longest text uncut.
    int ColumnTextRoom(int column) const;
    void Timer1Timer();
    // Asks the server for status updates and writes them into the log, when a
    // message may still change status. Raises what the call raises, after the
    // cursor and the timer are restored.
    void RefreshStatuses();
    // Writes each update's status into the log record with its ID, in order;
    // updates without a record are skipped. The view follows once it is done.
    void ApplyStatusUpdates(const TStatusUpdateArray* updates);
    void SetStatusPending(bool value);
    bool StatusPending() const { return m_statusPending; }
    // True while the messages of the last two days that are not in view are
    // still being looked at, in the background, after the view opened.
    bool CheckingRecentMessages() const { return m_recentRow >= 0; }

    // The clock of the pending rule (the current time unless a test sets one).
    void SetClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    corvane::dataset::Cursor* cdsSentMessage() const { return m_cds.get(); }

    QTableView* DBGrid1 = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblStatus = nullptr;
    QPlainTextEdit* DBMemo1 = nullptr;
    QPlainTextEdit* DBMemo2 = nullptr;
    QTimer* Timer1 = nullptr;

Q_SIGNALS:
    // A status refresh asked the server (after the answer was written).
    void statusesRefreshed(int updates);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    void computeShownRows();
    void showCurrent();
    void checkRecentMessages();

    TDM& m_dm;
    std::unique_ptr<corvane::dataset::Cursor> m_cds;
    corvane::dataset::DataSetModel* m_gridModel = nullptr;
    bool m_statusPending = false;
    bool m_placed = false;
    int m_pendingField = -1;
    int m_recentRow = -1; // the next row the background check looks at
    bool m_applying = false; // status updates are being written (in slices)
    qint64 m_recentSinceMs = 0; // messages sent since then are looked at
    std::function<QDateTime()> m_now;
};
