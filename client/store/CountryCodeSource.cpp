/*
 * Answers questions about the country table by reading cells through the inherited dataset model.
 * Lookups by code scan the rows in table order, and the key role turns any cell into its row's
 * Code.
 */
#include "client/store/CountryCodeSource.h"

using namespace Qt::StringLiterals;

TCountryCodeSource::TCountryCodeSource(corvane::dataset::Cursor* cursor, QObject* parent)
    : DataSetModel(cursor, { { u"Country"_s, u"Country"_s }, { u"Code"_s, u"Code"_s } }, parent)
{ }

QString TCountryCodeSource::cell(int row, int column) const
{
    // Rows out of range, including the -1 that RowOfCode returns on a miss, give an empty string
    // without asking the model.
    if (row < 0 || row >= rowCount())
        return {};
    return DataSetModel::data(index(row, column), Qt::EditRole).toString();
}

int TCountryCodeSource::RowOfCode(const QString& code) const
{
    const int rows = rowCount();
    // This is a linear scan, so with duplicate codes the lowest matching row wins.
    for (int row = 0; row < rows; ++row) {
        if (cell(row, CodeColumn) == code)
            return row;
    }
    return -1;
}

QString TCountryCodeSource::CodeOfRow(int row) const
{
    return cell(row, CodeColumn);
}

QString TCountryCodeSource::CountryOfRow(int row) const
{
    return cell(row, CountryColumn);
}

QString TCountryCodeSource::CountryOfCode(const QString& code) const
{
    const int row = RowOfCode(code);
    return row < 0 ? QString() : CountryOfRow(row);
}

QVariant TCountryCodeSource::data(const QModelIndex& index, int role) const
{
    // Any column of a valid row answers with that row's Code, so a box shows Country but returns
    // the code.
    if (role == KeyRole) {
        if (!index.isValid())
            return {};
        return CodeOfRow(index.row());
    }
    return DataSetModel::data(index, role);
}
