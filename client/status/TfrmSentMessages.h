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
    // Shares of the grid's width for the four columns.
    void FormResize();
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

    TDM& m_dm;
    std::unique_ptr<corvane::dataset::Cursor> m_cds;
    corvane::dataset::DataSetModel* m_gridModel = nullptr;
    bool m_statusPending = false;
    bool m_placed = false;
    int m_pendingField = -1;
    std::function<QDateTime()> m_now;
};
