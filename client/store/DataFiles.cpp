/*
 * Holds the field layouts of the program folder's dataset files as static lists built on first
 * use, and looks a layout up by file name. CreateMissingDataFiles writes each absent required file
 * as an empty table under a temporary name and then renames it into place. FillCountryCodes
 * appends the built-in rows to an open, empty country table.
 */
#include "client/store/DataFiles.h"

#include "client/store/CountryCodes.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using corvane::dataset::FieldDef;
using corvane::dataset::FieldType;

namespace {

FieldDef integerField(const QString& name)
{
    return FieldDef(name, FieldType::Integer);
}

FieldDef stringField(const QString& name, int width)
{
    return FieldDef(name, FieldType::String, width);
}

QList<TDataFileLayout> makeRequiredDataFiles()
{
    // The order of this list is the loading order that RequiredDataFiles promises, so reordering
    // it changes the order the data module loads in.
    return {
        { u"Group.cds"_s, u"GroupID"_s, { integerField(u"GroupID"_s), stringField(u"GroupName"_s, 100) } },
        { u"Contact.cds"_s, u"ContactID"_s,
            { integerField(u"ContactID"_s), stringField(u"Title"_s, 10), stringField(u"Forename"_s, 25),
                stringField(u"Surname"_s, 35), stringField(u"Country"_s, 6), stringField(u"Cell"_s, 16),
                stringField(u"Custom1"_s, 50), stringField(u"Custom2"_s, 50),
                stringField(u"Custom3"_s, 50) } },
        { u"ContactGroup.cds"_s, u"ContactGroupID"_s,
            { integerField(u"ContactGroupID"_s), integerField(u"ContactID"_s), integerField(u"GroupID"_s) } },
        { u"SentMessage.cds"_s, u"SentMessageID"_s,
            { integerField(u"SentMessageID"_s), stringField(u"Sender"_s, 16), stringField(u"RName"_s, 60),
                stringField(u"RNumber"_s, 16), FieldDef(u"DTSent"_s, FieldType::DateTime),
                stringField(u"Msg"_s, 640), stringField(u"MsgStatus"_s, 3),
                stringField(u"ErrorCode"_s, 3) } },
    };
}

} // namespace

const QList<TDataFileLayout>& RequiredDataFiles()
{
    // The list is built once on the first call, and C++ makes that first build thread-safe. The
    // returned reference stays valid until the program ends.
    static const QList<TDataFileLayout> layouts = makeRequiredDataFiles();
    return layouts;
}

const TDataFileLayout& CountryCodeDataFile()
{
    // There is no identity field here, because country rows are keyed by Code rather than by a
    // number.
    static const TDataFileLayout layout { u"CountryCode.cds"_s, QString(),
        { stringField(u"Country"_s, 32), stringField(u"Code"_s, 6) } };
    return layout;
}

std::optional<TDataFileLayout> DataFileLayout(const QString& fileName)
{
    for (const TDataFileLayout& layout : RequiredDataFiles()) {
        // Only bare names match, and letter case is ignored, so "contact.CDS" finds the Contact
        // layout but a full path finds nothing.
        if (layout.fileName.compare(fileName, Qt::CaseInsensitive) == 0)
            return layout;
    }
    if (CountryCodeDataFile().fileName.compare(fileName, Qt::CaseInsensitive) == 0)
        return CountryCodeDataFile();
    return std::nullopt;
}

QStringList CreateMissingDataFiles(const QString& folder)
{
    QStringList created;
    const QDir dir(folder);
    for (const TDataFileLayout& layout : RequiredDataFiles()) {
        const QString path = dir.filePath(layout.fileName);
        if (QFileInfo::exists(path))
            continue;
        // The table is written completely under a temporary name and then given
        // its own name; a rename never replaces a file that appeared meanwhile.
        const QString partial = path + u".new"_s;
        corvane::dataset::Table table(layout.fields);
        table.saveToFile(partial);
        // If the rename fails, the partial file is removed. When the target exists by then,
        // another writer made it meanwhile and it is kept as is; otherwise the error is raised
        // naming the native path.
        if (!QFile::rename(partial, path)) {
            QFile::remove(partial);
            if (QFileInfo::exists(path))
                continue;
            throw corvane::dataset::SaveError(
                u"Cannot write the data file %1."_s.arg(QDir::toNativeSeparators(path)));
        }
        created.append(layout.fileName);
    }
    return created;
}

void FillCountryCodes(corvane::dataset::Cursor& cursor)
{
    corvane::dataset::Field country = cursor.fieldByName(u"Country"_s);
    corvane::dataset::Field code = cursor.fieldByName(u"Code"_s);
    for (const CountryCodeRow& row : BuiltInCountryCodes()) {
        // Each row is posted before the next append, so every row reaches the table as a separate
        // change.
        cursor.append();
        country.setAsString(QString::fromLatin1(row.country));
        code.setAsString(QString::fromLatin1(row.code));
        cursor.post();
    }
}
