#pragma once
// The list source over the country table that every country box shows: two
// columns, Country then Code, one row per record in the table's own order,
// keyed by Code (the value of a country box is the code of the chosen row).
//
//   box->setModel(DM->DSCountryCode());
//   box->setModelColumn(TCountryCodeSource::CountryColumn);
//   box->setCurrentIndex(DM->DSCountryCode()->RowOfCode(u"27"_s));
//   const QString code = box->currentData(TCountryCodeSource::KeyRole).toString();
#include "platform/dataset/DataSetModel.h"

#include <QString>

class TCountryCodeSource : public corvane::dataset::DataSetModel
{
    Q_OBJECT
public:
    static constexpr int CountryColumn = 0;
    static constexpr int CodeColumn = 1;
    // Every cell of a row answers its row's Code for this role.
    static constexpr int KeyRole = Qt::UserRole + 1;

    explicit TCountryCodeSource(corvane::dataset::Cursor* cursor, QObject* parent = nullptr);

    // First row whose Code equals `code`; -1 when no row has it.
    int RowOfCode(const QString& code) const;
    // Code of a row; empty when the row does not exist.
    QString CodeOfRow(int row) const;
    // Country name of a row; empty when the row does not exist.
    QString CountryOfRow(int row) const;
    // Country name for a code; empty when the table has no such code.
    QString CountryOfCode(const QString& code) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QString cell(int row, int column) const;
};
