#pragma once
// The dataset files of the program folder and the fields the client relies on
// in each. This is the one place where the layouts are written down: the data
// module, the data-file tool and the tests all take them from here.
#include "platform/dataset/Field.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::dataset {
class Cursor;
}

struct TDataFileLayout
{
    QString fileName; // bare file name in the program folder, e.g. "Contact.cds"
    QString identityField; // the record identity (highest + 1 for a new record); empty for none
    QList<corvane::dataset::FieldDef> fields;
};

// "Group.cds", "Contact.cds", "ContactGroup.cds" and "SentMessage.cds": the
// four files that must exist at start, in the order the data module loads them.
const QList<TDataFileLayout>& RequiredDataFiles();
// "CountryCode.cds": Country (String 32) then Code (String 6).
const TDataFileLayout& CountryCodeDataFile();
// The layout of a known file name (letter case ignored), if any.
std::optional<TDataFileLayout> DataFileLayout(const QString& fileName);

// Creates every required data file that is missing in `folder` as an empty
// table with its fields. An existing file is never touched. Returns the bare
// names of the files created. Raises corvane::dataset::SaveError when a file
// cannot be written (files created before it stay, and are complete).
QStringList CreateMissingDataFiles(const QString& folder);

// Appends the built-in country table (160 rows, in their order) through a
// cursor on an open, empty table with the fields Country and Code, posting
// each row at once.
void FillCountryCodes(corvane::dataset::Cursor& dataset);
