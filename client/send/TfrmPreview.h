#pragma once
// The send preview: every message the dispatch would send, for whom, in
// which encoding and parts, at what charge, and what the user would be asked
// about, with the totals and the credit left after sending. "Send Now" closes
// it with Accepted for the caller to send; "Back" returns to the message.
#include "client/send/SendPreview.h"

#include <QAbstractTableModel>
#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

// The preview's rows as a table (read-only). Views get the rows in chunks as
// they scroll (canFetchMore/fetchMore): opening the window lays out only the
// first chunk, however many messages the batch has.
class TPreviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn
    {
        colRecipient,
        colNumber,
        colText,
        colCharacters,
        colPackets,
        colEncoding,
        colParts,
        colCredits,
        colWarning,
        ColumnCount
    };

    static constexpr int FirstChunk = 512;

    explicit TPreviewModel(const TSendPreview& preview, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    const TSendPreview& m_preview;
    int m_rows = 0; // rows handed to the views
};

class TfrmPreview : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPreview(const TSendPreview& preview, QWidget* owner = nullptr);
    ~TfrmPreview() override;

    // The totals line under the table.
    static QString TotalsText(const TSendPreview& preview);

    QLabel* lblFrom = nullptr;
    QTableView* grdPreview = nullptr;
    QLabel* lblTotals = nullptr;
    QLabel* lblCreditWarning = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnBack = nullptr;

private:
    TSendPreview m_preview;
    TPreviewModel* m_model = nullptr;
};
