/*
 * Implements the cvsms-data command-line tool over dataset tables stored in .cds files. run passes
 * the arguments to runCommand, which reads each command's options through QCommandLineParser. It
 * then prints a table as CSV or JSON, prints its field definitions, creates the standard empty
 * tables, writes the country table, or imports CSV. Exports open a Cursor over the caller's table
 * through a non-owning shared pointer and walk it from first to eof. importCsv picks the table's
 * fields, maps CSV columns onto them, keeps integer identities unique and saves once every record
 * is posted. Errors travel as exceptions that run turns into exit status 1, or 2 with the usage
 * text.
 */
#include "tools/cvsms-data/DataTool.h"

#include "client/store/DataFiles.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"
#include "tools/cvsms-data/Csv.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <QTextStream>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;
using corvane::dataset::Field;
using corvane::dataset::FieldDef;
using corvane::dataset::FieldKind;
using corvane::dataset::FieldType;
using corvane::dataset::Table;

namespace corvane::datatool {

namespace {

bool isBinaryType(FieldType type)
{
    // Values of these types are written out as base64 and read back from base64.
    return type == FieldType::Blob || type == FieldType::Bytes || type == FieldType::VarBytes;
}

bool hasSize(FieldType type)
{
    // Types for which a FieldDef size carries meaning; only for these is a size printed or put
    // into the JSON.
    return corvane::dataset::isTextType(type) || type == FieldType::Bytes || type == FieldType::VarBytes
        || type == FieldType::BCD || type == FieldType::FMTBcd;
}

// Cursors take their table through a shared pointer; these views do not own it.
std::shared_ptr<Table> borrow(const Table& table)
{
    // The no-op deleter leaves the table with its owner, so a Cursor built on this pointer must
    // not outlive the table passed in.
    return std::shared_ptr<Table>(const_cast<Table*>(&table), [](Table*) {});
}

QString textOf(const Field& field)
{
    // A null field and an empty string both come out as an empty CSV value, so the two cannot be
    // told apart in the export.
    if (field.isNull())
        return {};
    if (isBinaryType(field.dataType()))
        return QString::fromLatin1(field.asBytes().toBase64());
    return field.asString();
}

QJsonValue jsonOf(const Field& field)
{
    if (field.isNull())
        return QJsonValue::Null;
    const FieldType type = field.dataType();
    if (isBinaryType(type))
        return QString::fromLatin1(field.asBytes().toBase64());
    if (type == FieldType::Boolean)
        return field.asBoolean();
    if (corvane::dataset::isIntegerType(type)) {
        // JSON numbers are doubles: larger integers stay exact as text.
        const qint64 v = field.asLargeInt();
        // 2^53 is the largest magnitude at which a double still holds every integer exactly. 2^53
        // + 1 would therefore be written as the string of its digits instead of a number.
        constexpr qint64 exact = qint64(1) << 53;
        if (v > exact || v < -exact)
            return field.asString();
        return double(v);
    }
    if (type == FieldType::Float || type == FieldType::Currency || type == FieldType::Single
        || type == FieldType::Extended) {
        const double v = field.asFloat();
        // NaN and infinity have no JSON number form, so they are written as the field's text.
        if (!std::isfinite(v))
            return field.asString();
        return v;
    }
    // Dates, text and every other type go out as the field's text.
    return field.asString();
}

} // namespace

QString tableToCsv(const Table& table)
{
    Cursor cursor(borrow(table));
    QStringList names;
    for (const FieldDef& def : cursor.fieldDefs())
        names.append(def.name);
    // A header line of field names comes first, then one line per record, each ending with a line
    // break.
    QString text = csvRecord(names) + u'\n';
    const int count = cursor.fieldCount();
    for (cursor.first(); !cursor.eof(); cursor.next()) {
        QStringList values;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(textOf(cursor.field(i)));
        text += csvRecord(values) + u'\n';
    }
    return text;
}

QByteArray tableToJson(const Table& table)
{
    Cursor cursor(borrow(table));
    QJsonArray fields;
    for (const FieldDef& def : cursor.fieldDefs()) {
        QJsonObject f { { u"name"_s, def.name }, { u"type"_s, corvane::dataset::fieldTypeName(def.type) } };
        // Size is left out where it is zero or has no meaning for the type.
        if (hasSize(def.type) && def.size > 0)
            f.insert(u"size"_s, def.size);
        fields.append(f);
    }
    QJsonArray rows;
    const int count = cursor.fieldCount();
    for (cursor.first(); !cursor.eof(); cursor.next()) {
        QJsonObject row;
        for (int i = 0; i < count; ++i) {
            const Field field = cursor.field(i);
            row.insert(field.fieldName(), jsonOf(field));
        }
        rows.append(row);
    }
    // The output is an object holding a fields array of name, type and optional size objects, and
    // a rows array of objects keyed by field name.
    return QJsonDocument(QJsonObject { { u"fields"_s, fields }, { u"rows"_s, rows } })
        .toJson(QJsonDocument::Indented);
}

QString fieldsToCsv(const Table& table)
{
    QString text = u"Field,Type,Size\n"_s;
    for (const FieldDef& def : table.fieldDefs()) {
        // Types without a size get an empty Size column rather than a 0.
        const QString size = hasSize(def.type) ? QString::number(def.size) : QString();
        text += csvRecord({ def.name, corvane::dataset::fieldTypeName(def.type), size }) + u'\n';
    }
    return text;
}

// --- Field definitions from the command line --------------------------------------------------------------------

QList<FieldDef> parseFieldList(const QString& list)
{
    // Only these twelve lowercase names are accepted. The lookup lowercases the given type, so
    // Integer and INTEGER both match.
    static const QHash<QString, FieldType> types = {
        { u"string"_s, FieldType::String },
        { u"widestring"_s, FieldType::WideString },
        { u"memo"_s, FieldType::Memo },
        { u"integer"_s, FieldType::Integer },
        { u"smallint"_s, FieldType::SmallInt },
        { u"largeint"_s, FieldType::LargeInt },
        { u"float"_s, FieldType::Float },
        { u"currency"_s, FieldType::Currency },
        { u"boolean"_s, FieldType::Boolean },
        { u"date"_s, FieldType::Date },
        { u"time"_s, FieldType::Time },
        { u"datetime"_s, FieldType::DateTime },
    };
    QList<FieldDef> fields;
    QSet<QString> seen;
    // Empty items from doubled or trailing commas are skipped, so "ID:Integer,,Name:String:40,"
    // gives two fields.
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(u':');
        const QString name = parts.value(0).trimmed();
        // "Name:String:40" splits into three parts and is accepted. "Name" alone or "A:B:C:D" is
        // refused.
        if (name.isEmpty() || parts.size() < 2 || parts.size() > 3)
            throw EToolError(u"Bad field \"%1\": write Name:Type or Name:Type:Size."_s.arg(item.trimmed()));
        const auto type = types.constFind(parts[1].trimmed().toLower());
        if (type == types.cend())
            throw EToolError(u"Unknown field type \"%1\" of field %2."_s.arg(parts[1].trimmed(), name));
        int size = 0;
        if (parts.size() == 3) {
            bool ok = false;
            size = parts[2].trimmed().toInt(&ok);
            if (!ok || size < 1 || size > 65535)
                throw EToolError(u"Bad size \"%1\" of field %2."_s.arg(parts[2].trimmed(), name));
        }
        // The string types must be given a size. Other types may carry one, which is stored as
        // given.
        if ((*type == FieldType::String || *type == FieldType::WideString) && size == 0)
            throw EToolError(u"Field %1 needs a size (Name:String:Size)."_s.arg(name));
        // Names are compared without case, so ID and id count as the same field.
        if (seen.contains(name.toLower()))
            throw EToolError(u"Field %1 is named twice."_s.arg(name));
        seen.insert(name.toLower());
        fields.append(FieldDef(name, *type, size));
    }
    // Reached by a list that is empty or holds only commas.
    if (fields.isEmpty())
        throw EToolError(u"No fields given."_s);
    return fields;
}

// --- CSV import ------------------------------------------------------------------------------

namespace {

QString readUtf8File(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EToolError(u"Cannot read %1: %2"_s.arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    // Invalid UTF-8 is refused rather than decoded with replacement characters, so a file in
    // another encoding is not imported.
    if (decoder.hasError())
        throw EToolError(u"%1 is not UTF-8 text."_s.arg(QDir::toNativeSeparators(path)));
    return text;
}

// Inclusive bounds each integer type can hold, or nullopt for a type that is not an integer, which
// setFieldFromText then handles by its later rules.
std::optional<std::pair<qint64, qint64>> integerRange(FieldType type)
{
    switch (type) {
    case FieldType::ShortInt:
        return std::pair<qint64, qint64>(-128, 127);
    case FieldType::SmallInt:
        return std::pair<qint64, qint64>(-32768, 32767);
    case FieldType::Integer:
    case FieldType::AutoInc:
        return std::pair<qint64, qint64>(
            std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    case FieldType::Byte:
        return std::pair<qint64, qint64>(0, 255);
    case FieldType::Word:
        return std::pair<qint64, qint64>(0, 65535);
    case FieldType::LongWord:
        return std::pair<qint64, qint64>(0, std::numeric_limits<quint32>::max());
    case FieldType::LargeInt:
        return std::pair<qint64, qint64>(
            std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    default:
        return std::nullopt;
    }
}

QDateTime parseDateTime(const QString& text)
{
    // Formats are tried in order: ISO with optional milliseconds, then space-separated with
    // seconds, then without seconds, then a bare yyyy-MM-dd date, which becomes that day at 00:00.
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
    if (!value.isValid())
        value = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm"_s);
    if (!value.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            value = QDateTime(date, QTime(0, 0));
    }
    if (!value.isValid())
        return {};
    // Stored as written: the wall-clock value, never shifted by a time zone.
    return QDateTime(value.date(), value.time(), Qt::UTC);
}

// Puts one CSV value into a field; raises EToolError with the reason.
void setFieldFromText(Field field, const QString& text, bool truncate)
{
    const FieldDef& def = field.def();
    const FieldType type = def.type;
    if (corvane::dataset::isTextType(type)) {
        // Only String and WideString are held to their size; other text types such as Memo take
        // any length. With truncate set, the whole text is handed to setAsString.
        if (def.size > 0 && text.size() > def.size
            && (type == FieldType::String || type == FieldType::WideString) && !truncate)
            throw EToolError(
                u"the text has %1 characters, more than the %2 of field %3 (use --truncate to cut it)"_s
                    .arg(text.size())
                    .arg(def.size)
                    .arg(def.name));
        field.setAsString(text);
        return;
    }
    if (const auto range = integerRange(type)) {
        bool ok = false;
        // Spaces around the number are allowed. The range check refuses, for example, 300 for a
        // Byte field, whose range is 0 to 255.
        const qint64 value = text.trimmed().toLongLong(&ok);
        if (!ok || value < range->first || value > range->second)
            throw EToolError(u"\"%1\" is not a whole number that field %2 (%3) can hold"_s.arg(
                text, def.name, corvane::dataset::fieldTypeName(type)));
        field.setAsLargeInt(value);
        return;
    }
    if (type == FieldType::DateTime) {
        const QDateTime value = parseDateTime(text.trimmed());
        if (!value.isValid())
            throw EToolError(u"\"%1\" is not a date and time (write yyyy-MM-ddTHH:mm:ss) for field %2"_s.arg(
                text, def.name));
        field.setAsDateTime(value);
        return;
    }
    if (isBinaryType(type)) {
        // AbortOnBase64DecodingErrors makes any character outside the base64 alphabet fail the
        // decode instead of being skipped.
        const auto decoded = QByteArray::fromBase64Encoding(
            text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw EToolError(u"the value of field %1 is not base64"_s.arg(def.name));
        field.setValue(*decoded);
        return;
    }
    // Any other type is parsed by the field itself from the trimmed text. Its DataSetError becomes
    // an EToolError with the same message.
    try {
        field.setAsString(text.trimmed());
    } catch (const corvane::dataset::DataSetError& e) {
        throw EToolError(e.message());
    }
}

QList<FieldDef> fieldsFromColumns(const QStringList& header, const QList<CsvRecord>& rows)
{
    QList<FieldDef> fields;
    for (qsizetype c = 0; c < header.size(); ++c) {
        // Each column becomes a String field as wide as its longest value, at least 1 and at most
        // 65535. Values "ab" and "abcde" give size 5. A column missing from a short row counts as
        // empty.
        int width = 1;
        for (const CsvRecord& row : rows)
            width = std::max<int>(width, int(row.fields.value(c).size()));
        fields.append(FieldDef(header[c], FieldType::String, std::min(width, 65535)));
    }
    return fields;
}

} // namespace

int importCsv(const QString& csvPath, const QString& tablePath, const ImportOptions& options)
{
    if (options.append && options.replace)
        throw EToolError(u"--append and --replace exclude each other."_s);
    const bool exists = QFileInfo::exists(tablePath);
    if (exists && !options.append && !options.replace)
        throw EToolError(
            u"%1 exists already: use --append to add the records or --replace to overwrite it."_s.arg(
                QDir::toNativeSeparators(tablePath)));
    if (!exists && options.append)
        throw EToolError(
            u"%1 does not exist: nothing to append to."_s.arg(QDir::toNativeSeparators(tablePath)));

    // The CSV: a header of column names, then the records; blank lines are skipped.
    QList<CsvRecord> records;
    for (CsvRecord& record : parseCsv(readUtf8File(csvPath))) {
        // A blank line, or one holding only spaces, parses as a single empty field and is dropped
        // before the header is taken.
        if (record.fields.size() == 1 && record.fields.front().trimmed().isEmpty())
            continue;
        records.append(std::move(record));
    }
    if (records.isEmpty())
        throw EToolError(
            u"%1 has no header line naming the columns."_s.arg(QDir::toNativeSeparators(csvPath)));
    const CsvRecord headerRecord = records.takeFirst();
    QStringList header;
    for (const QString& name : headerRecord.fields)
        header.append(name.trimmed());

    // The table and its fields.
    QString identityField;
    std::optional<TDataFileLayout> layout;
    if (!options.layout.isEmpty()) {
        // The name may be given with or without .cds, so Contact and Contact.cds both work.
        layout = DataFileLayout(options.layout);
        if (!layout)
            layout = DataFileLayout(options.layout + u".cds"_s);
        if (!layout)
            throw EToolError(
                u"Unknown table \"%1\" (known: Group, Contact, ContactGroup, SentMessage, CountryCode)."_s
                    .arg(options.layout));
    } else {
        // Without --layout, the file name picks the layout when it is one of the known tables.
        // Otherwise layout holds no value, and the fields come from the header.
        layout = DataFileLayout(QFileInfo(tablePath).fileName());
    }

    auto table = std::make_shared<Table>();
    // Order of precedence: the existing table when appending, then --fields, then a known layout,
    // then the CSV header. With --replace the old file is never loaded, so its records are lost
    // when the new table is saved over it.
    if (options.append) {
        table->loadFromFile(tablePath);
        // Identities are enforced only when the loaded table has the layout's identity field.
        if (layout && table->fieldIndex(layout->identityField) >= 0)
            identityField = layout->identityField;
    } else if (!options.fieldList.isEmpty()) {
        table->createDataSet(parseFieldList(options.fieldList));
    } else if (layout) {
        table->createDataSet(layout->fields);
        identityField = layout->identityField;
    } else {
        for (const QString& name : header) {
            // Only tables built from the header need every column named. Elsewhere an empty name
            // fails the field lookup below.
            if (name.isEmpty())
                throw EToolError(u"Line %1: a column has no name."_s.arg(headerRecord.line));
        }
        table->createDataSet(fieldsFromColumns(header, records));
    }

    // Columns to fields.
    Cursor cursor(table);
    QList<int> columnFields;
    QSet<int> usedFields;
    for (const QString& name : header) {
        const int index = cursor.fieldIndex(name);
        // Columns must name data fields. A field of any other kind is reported as missing,
        // together with the list of all field names.
        if (index < 0 || cursor.fieldDefs().at(index).kind != FieldKind::Data) {
            QStringList known;
            for (const FieldDef& def : table->fieldDefs())
                known.append(def.name);
            throw EToolError(
                u"Line %1: the table has no field \"%2\" (its fields: %3)."_s.arg(headerRecord.line)
                    .arg(name, known.join(u", "_s)));
        }
        // Two columns that map to the same field are refused.
        if (usedFields.contains(index))
            throw EToolError(u"Line %1: column \"%2\" is named twice."_s.arg(headerRecord.line).arg(name));
        usedFields.insert(index);
        columnFields.append(index);
    }

    // Identities: unique, and counted on from the highest one where the CSV leaves them out.
    const int identityIndex = identityField.isEmpty() ? -1 : cursor.fieldIndex(identityField);
    // When the CSV has no identity column, each record is numbered on from the highest existing
    // identity. When it has one, the CSV's own values are checked instead.
    const bool numberRecords = identityIndex >= 0 && !usedFields.contains(identityIndex);
    QSet<qint64> identities;
    qint64 nextIdentity = 1;
    if (identityIndex >= 0) {
        // Seeds the set and the counter from records already in the table. Existing identities 3
        // and 7 give nextIdentity 8. A new table leaves it at 1.
        for (cursor.first(); !cursor.eof(); cursor.next()) {
            const Field id = cursor.field(identityIndex);
            if (!id.isNull()) {
                identities.insert(id.asLargeInt());
                nextIdentity = std::max(nextIdentity, id.asLargeInt() + 1);
            }
        }
    }

    int added = 0;
    for (const CsvRecord& record : records) {
        // Every record must have exactly one value per header column.
        if (record.fields.size() != header.size())
            throw EToolError(u"Line %1: %2 values for %3 columns."_s.arg(record.line)
                                 .arg(record.fields.size())
                                 .arg(header.size()));
        cursor.append();
        try {
            for (qsizetype c = 0; c < header.size(); ++c) {
                const QString& text = record.fields[c];
                // An empty value sets nothing, leaving the field as the appended record has it.
                if (text.isEmpty())
                    continue;
                setFieldFromText(cursor.field(columnFields[c]), text, options.truncate);
            }
            if (numberRecords) {
                // Numbering stops at the 32-bit signed maximum, even when the field's type is
                // wider.
                if (nextIdentity > std::numeric_limits<qint32>::max())
                    throw EToolError(u"no identity left for field %1"_s.arg(identityField));
                cursor.field(identityIndex).setAsLargeInt(nextIdentity++);
            }
            // Whether given or assigned, the identity must be present and not yet used. The
            // counter follows the highest identity seen.
            if (identityIndex >= 0) {
                const Field id = cursor.field(identityIndex);
                if (id.isNull())
                    throw EToolError(u"field %1 needs a value"_s.arg(identityField));
                if (identities.contains(id.asLargeInt()))
                    throw EToolError(u"%1 %2 is there already"_s.arg(identityField).arg(id.asLargeInt()));
                identities.insert(id.asLargeInt());
                nextIdentity = std::max(nextIdentity, id.asLargeInt() + 1);
            }
            cursor.post();
        } catch (const corvane::Exception& e) {
            // Any failure in this record, from a value or from posting, is reported with the
            // record's line.
            throw EToolError(u"Line %1: %2."_s.arg(record.line).arg(e.message()));
        }
        ++added;
    }

    // The file is written only after every record is posted, so an error anywhere leaves the file
    // on disk as it was.
    table->saveToFile(tablePath);
    return added;
}

// --- Command line ----------------------------------------------------------------------------

namespace {

// Printed on request, when no arguments are given, and after each UsageError.
const char* const kUsage
    = "Usage:\n"
      "  cvsms-data show FILE [--csv | --json]    print the fields and records of a .cds file\n"
      "  cvsms-data fields FILE                   print the field definitions of a .cds file\n"
      "  cvsms-data create-tables FOLDER          create the empty tables Group.cds, Contact.cds,\n"
      "                                           ContactGroup.cds and SentMessage.cds where missing\n"
      "  cvsms-data country-table FILE            write the built-in country table (CountryCode.cds)\n"
      "  cvsms-data import-csv CSV TABLE.cds [--layout NAME] [--fields SPEC]\n"
      "                                           [--append | --replace] [--truncate]\n"
      "                                           make a table from CSV whose first line names the fields\n"
      "\n"
      "import-csv options:\n"
      "  --layout NAME   use the fields of a known table: Group, Contact, ContactGroup, SentMessage, "
      "CountryCode\n"
      "                  (default: the table's file name when it is one of them)\n"
      "  --fields SPEC   use these fields: Name:Type[:Size],...  e.g. ID:Integer,Name:String:40\n"
      "  --append        add the records to an existing table\n"
      "  --replace       overwrite an existing table\n"
      "  --truncate      cut text longer than its field instead of refusing it\n";

// Errors in the command line itself. run prints the usage text after them and exits with 2 instead
// of 1.
class UsageError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

// The arguments of one command: its positional arguments and the options it
// allows ("--name" flags, and "--name VALUE" options), read by the toolkit's
// command-line parser.
struct Arguments
{
    QStringList positional;
    QStringList flags;
    QHash<QString, QString> values;
};

Arguments splitArguments(
    const QStringList& args, const QStringList& allowedFlags, const QStringList& withValue)
{
    QCommandLineParser parser;
    // A single-dash option such as -csv is read as the long option csv rather than as separate
    // letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Names arrive with their two dashes and are stripped for the parser, so --csv registers csv.
    // Any option not registered makes parse fail.
    for (const QString& flag : allowedFlags)
        parser.addOption(QCommandLineOption(flag.mid(2)));
    for (const QString& option : withValue)
        parser.addOption(QCommandLineOption(option.mid(2), QString(), u"value"_s));
    // The parser takes the first argument for the program's name.
    if (!parser.parse(QStringList { u"cvsms-data"_s } + args))
        throw UsageError(parser.errorText());
    Arguments result;
    result.positional = parser.positionalArguments();
    for (const QString& flag : allowedFlags) {
        // Results keep the dashed spelling, so callers test for --csv.
        if (parser.isSet(flag.mid(2)))
            result.flags.append(flag);
    }
    for (const QString& option : withValue) {
        if (parser.isSet(option.mid(2)))
            result.values.insert(option, parser.value(option.mid(2)));
    }
    return result;
}

void requirePositional(const Arguments& a, int count, const QString& command)
{
    // The count must match exactly; too few and too many arguments are both refused.
    if (a.positional.size() != count)
        throw UsageError(u"%1 takes %2 argument(s)."_s.arg(command).arg(count));
}

int runCommand(const QStringList& arguments, QTextStream& out)
{
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (command == u"show") {
        const Arguments a = splitArguments(rest, { u"--csv"_s, u"--json"_s }, {});
        requirePositional(a, 1, command);
        if (a.flags.contains(u"--csv"_s) && a.flags.contains(u"--json"_s))
            throw UsageError(u"Choose one of --csv and --json."_s);
        Table table;
        table.loadFromFile(a.positional[0]);
        if (a.flags.contains(u"--json"_s))
            out << QString::fromUtf8(tableToJson(table));
        else
            out << tableToCsv(table);
        return 0;
    }
    if (command == u"fields") {
        const Arguments a = splitArguments(rest, {}, {});
        requirePositional(a, 1, command);
        Table table;
        table.loadFromFile(a.positional[0]);
        out << fieldsToCsv(table);
        return 0;
    }
    if (command == u"create-tables") {
        const Arguments a = splitArguments(rest, {}, {});
        requirePositional(a, 1, command);
        const QString folder = a.positional[0];
        if (!QFileInfo(folder).isDir())
            throw EToolError(u"%1 is not a folder."_s.arg(QDir::toNativeSeparators(folder)));
        const QStringList created = CreateMissingDataFiles(folder);
        // Reports every required file, whether it was created now or was already there.
        for (const TDataFileLayout& layout : RequiredDataFiles()) {
            if (created.contains(layout.fileName))
                out << "Created " << layout.fileName << '\n';
            else
                out << "Kept " << layout.fileName << " (already there)\n";
        }
        return 0;
    }
    if (command == u"country-table") {
        const Arguments a = splitArguments(rest, {}, {});
        requirePositional(a, 1, command);
        auto table = std::make_shared<Table>(CountryCodeDataFile().fields);
        {
            // The cursor exists only while the country rows are filled. The table is owned here
            // and is saved and counted afterwards.
            Cursor cursor(table);
            FillCountryCodes(cursor);
        }
        table->saveToFile(a.positional[0]);
        out << "Wrote " << table->recordCount() << " countries to " << a.positional[0] << '\n';
        return 0;
    }
    if (command == u"import-csv") {
        const Arguments a = splitArguments(
            rest, { u"--append"_s, u"--replace"_s, u"--truncate"_s }, { u"--layout"_s, u"--fields"_s });
        requirePositional(a, 2, command);
        ImportOptions options;
        options.layout = a.values.value(u"--layout"_s);
        options.fieldList = a.values.value(u"--fields"_s);
        options.append = a.flags.contains(u"--append"_s);
        options.replace = a.flags.contains(u"--replace"_s);
        options.truncate = a.flags.contains(u"--truncate"_s);
        // Appending takes the existing table's fields, so --layout and --fields are refused rather
        // than silently ignored.
        if (options.append && (!options.layout.isEmpty() || !options.fieldList.isEmpty()))
            throw UsageError(
                u"--append uses the fields of the existing table: leave out --layout and --fields."_s);
        const int added = importCsv(a.positional[0], a.positional[1], options);
        out << "Added " << added << " record(s) to " << QDir::toNativeSeparators(a.positional[1]) << '\n';
        return 0;
    }
    // value(0) gives an empty string for an empty list, which selects the "No command given"
    // message.
    throw UsageError(command.isEmpty() ? u"No command given."_s : u"Unknown command \"%1\"."_s.arg(command));
}

} // namespace

int run(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    if (arguments.isEmpty() || arguments.front() == u"--help" || arguments.front() == u"-h"
        || arguments.front() == u"help") {
        (arguments.isEmpty() ? err : out) << kUsage;
        return arguments.isEmpty() ? 2 : 0;
    }
    try {
        const int status = runCommand(arguments, out);
        // Flushed before returning so the command's output is complete before the caller goes on.
        out.flush();
        return status;
    } catch (const UsageError& e) {
        err << "cvsms-data: " << e.message() << "\n\n" << kUsage;
        return 2;
    } catch (const corvane::Exception& e) {
        // Flushed first so any output the command produced appears before the error message.
        out.flush();
        err << "cvsms-data: " << e.message() << '\n';
        return 1;
    }
}

} // namespace corvane::datatool
