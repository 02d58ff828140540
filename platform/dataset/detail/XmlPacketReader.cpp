// Reader of the XML form of MIDAS data packets.
#include "platform/dataset/detail/PacketParse.h"

#include "platform/dataset/Windows1252.h"
#include "platform/dataset/detail/Storage.h"
#include "platform/dataset/detail/Values.h"

#include <QLocale>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvane::dataset::detail {

namespace {

struct XmlColumn
{
    QString attrName;
    QString fieldType;
};

// Builds a FieldDef from one FIELD element and returns the raw fieldtype through fieldType, which
// xmlValue later uses to choose a text parser. The name falls back to attrname when there is no
// fieldname attribute, and an empty result fails.
FieldDef xmlFieldDef(const QXmlStreamAttributes& a, QString& fieldType)
{
    FieldDef def;
    const QString attrName = a.value(u"attrname"_s).toString();
    def.name = a.hasAttribute(u"fieldname"_s) ? a.value(u"fieldname"_s).toString() : attrName;
    if (def.name.isEmpty())
        fail(u"a field without a name"_s);
    fieldType = a.value(u"fieldtype"_s).toString();
    def.subType = a.value(u"SUBTYPE"_s).toString();
    const int width = a.value(u"WIDTH"_s).toInt();
    def.decimals = a.value(u"DECIMALS"_s).toInt();
    def.readOnly = a.value(u"readonly"_s).compare(u"true"_s, Qt::CaseInsensitive) == 0;
    def.required = a.value(u"required"_s).compare(u"true"_s, Qt::CaseInsensitive) == 0;
    const bool money = def.subType.compare(u"Money"_s, Qt::CaseInsensitive) == 0;
    const bool autoinc = def.subType.compare(u"Autoinc"_s, Qt::CaseInsensitive) == 0;
    // Type strings that map to one FieldType regardless of other attributes. i4, r8, fixed,
    // string, string.uni and bin.hex below also consult SUBTYPE or WIDTH.
    static const QHash<QString, FieldType> simple = {
        {u"i1"_s, FieldType::ShortInt},    {u"i2"_s, FieldType::SmallInt},
        {u"i8"_s, FieldType::LargeInt},    {u"ui1"_s, FieldType::Byte},
        {u"ui2"_s, FieldType::Word},       {u"ui4"_s, FieldType::LongWord},
        {u"ui8"_s, FieldType::LargeWord},  {u"boolean"_s, FieldType::Boolean},
        {u"r4"_s, FieldType::Single},      {u"date"_s, FieldType::Date},
        {u"time"_s, FieldType::Time},      {u"dateTime"_s, FieldType::DateTime},
        {u"SQLdateTime"_s, FieldType::SQLTimeStamp}, {u"SQLdateTimeOffset"_s, FieldType::SQLTimeStampOffset},
    };
    if (simple.contains(fieldType)) {
        def.type = simple.value(fieldType);
    } else if (fieldType == u"i4"_s) {
        // An i4 field is AutoInc only when SUBTYPE is Autoinc (any case); in the same way an r8
        // field is Currency only with SUBTYPE Money.
        def.type = autoinc ? FieldType::AutoInc : FieldType::Integer;
    } else if (fieldType == u"r8"_s) {
        def.type = money ? FieldType::Currency : FieldType::Float;
    } else if (fieldType == u"fixed"_s || fieldType == u"fixedFMT"_s) {
        def.type = fieldType == u"fixed"_s ? FieldType::BCD : FieldType::FMTBcd;
        // Precision is clamped to 64, and a missing or zero WIDTH gives 32. Example: WIDTH 80
        // gives 64, WIDTH 10 gives 10.
        def.size = width > 0 ? std::min(width, 64) : 32;
    } else if (fieldType == u"string"_s) {
        def.type = FieldType::String;
        def.size = width > 0 ? width : 255;
    } else if (fieldType == u"string.uni"_s) {
        def.type = FieldType::WideString;
        // WIDTH of string.uni counts bytes at two per character, so WIDTH 40 gives size 20. A
        // WIDTH of 0 or 1 falls back to 127.
        def.size = width > 1 ? width / 2 : 127;
    } else if (fieldType == u"bin.hex"_s) {
        // bin.hex with SUBTYPE Text or WideText becomes a memo type; any other subtype is a Blob.
        // Size is WIDTH clamped at zero.
        if (def.subType.compare(u"Text"_s, Qt::CaseInsensitive) == 0)
            def.type = FieldType::Memo;
        else if (def.subType.compare(u"WideText"_s, Qt::CaseInsensitive) == 0)
            def.type = FieldType::WideMemo;
        else
            def.type = FieldType::Blob;
        def.size = std::max(width, 0);
    } else if (fieldType == u"nested"_s) {
        fail(u"the field '%1' is a nested table, which is not supported"_s.arg(def.name));
    } else {
        fail(u"the field '%1' has the unknown type '%2'"_s.arg(def.name, fieldType));
    }
    return def;
}

// XML date "YYYYMMDD", time "HH:MM:SSmmm" (seconds x 1000 + milliseconds).
QDate xmlDate(QStringView t, bool& ok)
{
    // ok is cleared before any early return, so callers see failure on a wrong length. Digits 0–3
    // are the year, 4–5 the month and 6–7 the day; an impossible date leaves ok false through
    // isValid.
    ok = false;
    if (t.size() != 8)
        return {};
    const QDate d(t.mid(0, 4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
    ok = d.isValid();
    return d;
}

QTime xmlTime(QStringView t, bool& ok)
{
    ok = false;
    // Exactly "HH:MM:" followed by five digits of seconds times 1000 plus milliseconds. Example:
    // "12:30:05250" gives 5250, that is 5 s and 250 ms.
    if (t.size() != 11 || t[2] != u':' || t[5] != u':')
        return {};
    bool a = false;
    bool b = false;
    bool c = false;
    const int h = t.mid(0, 2).toInt(&a);
    const int m = t.mid(3, 2).toInt(&b);
    const int ms = t.mid(6, 5).toInt(&c);
    // Non-digit parts fail here, before any QTime is built.
    if (!a || !b || !c)
        return {};
    const QTime time(h, m, ms / 1000, ms % 1000);
    ok = time.isValid();
    return time;
}

// Chooses a parser by the raw XML type for boolean, real and bin.hex, and by the resolved
// FieldType for dates and times; any other value is kept as text. Failure throws DataSetError
// naming the field, and success passes through normalizeValue.
QVariant xmlValue(const FieldDef& def, const QString& type, const QString& text)
{
    bool ok = true;
    QVariant v;
    if (type == u"boolean"_s) {
        const QString t = text.trimmed();
        // Only the first letter counts: "True", "t" and "FALSE" are accepted, and blank text is
        // rejected.
        if (t.startsWith(u'T', Qt::CaseInsensitive))
            v = true;
        else if (t.startsWith(u'F', Qt::CaseInsensitive))
            v = false;
        else
            ok = false;
    } else if (type == u"r8"_s || type == u"r4"_s) {
        // The C locale fixes the decimal separator to '.' whatever the system locale. Currency
        // fields, which come from r8, are parsed here too.
        v = QLocale::c().toDouble(text.trimmed(), &ok);
    } else if (def.type == FieldType::Date) {
        v = xmlDate(text, ok);
    } else if (def.type == FieldType::Time) {
        v = xmlTime(text, ok);
    } else if (def.type == FieldType::DateTime || def.type == FieldType::SQLTimeStamp
               || def.type == FieldType::SQLTimeStampOffset) {
        QStringView t(text);
        int offset = 0;
        // A "+HH:MM" or "-HH:MM" suffix is six characters. Example: "-05:30" gives -(5*3600 +
        // 30*60) = -19800 seconds. The suffix is chopped before the date is parsed.
        if (def.type == FieldType::SQLTimeStampOffset && t.size() > 6
            && (t[t.size() - 6] == u'+' || t[t.size() - 6] == u'-')) {
            const QStringView tz = t.right(6);
            offset = (tz.mid(1, 2).toInt() * 3600 + tz.mid(4, 2).toInt() * 60) * (tz[0] == u'-' ? -1 : 1);
            t.chop(6);
        }
        // The date is the first eight characters. Anything after them must be 'T' followed by an
        // 11-character time; without a time part the value is midnight.
        const QDate date = xmlDate(t.left(8), ok);
        QTime time(0, 0);
        if (ok && t.size() > 8) {
            if (t[8] != u'T')
                ok = false;
            else
                time = xmlTime(t.mid(9), ok);
        }
        // Values with no offset suffix are built with offset 0.
        v = QDateTime(date, time, Qt::OffsetFromUTC, offset);
    } else if (type == u"bin.hex"_s && def.type == FieldType::Blob) {
        const auto decoded =
            QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        ok = bool(decoded);
        v = decoded.decoded;
    } else {
        v = text;
    }
    if (!ok)
        throw DataSetError(u"'%1' is not a valid value for field '%2'"_s.arg(text, def.name));
    return normalizeValue(def, v);
}

} // namespace

// Reads the packet in one pass over start elements. FIELD builds columns, PARAMS gathers LCID, the
// autoinc value and key properties, ROWDATA creates the storage, and ROW fills records. Storage is
// created at the first ROWDATA or, when there is none, after the loop, so a packet with fields and
// no rows still yields an empty table.
void parseXml(QByteArrayView data, Storage& out)
{
    QXmlStreamReader xml;
    // Only the first 200 bytes are searched for the end of the XML declaration. An encoding
    // attribute there lets QXmlStreamReader decode the raw bytes itself.
    const QByteArrayView head = data.first(std::min<qsizetype>(data.size(), 200));
    const qsizetype declEnd = head.indexOf("?>");
    const bool declaresEncoding = declEnd > 0 && head.first(declEnd).contains("encoding");
    if (declaresEncoding)
        xml.addData(data.toByteArray());
    else
        xml.addData(cp1252::decode(data)); // no declared encoding: the writer's ANSI code page

    std::vector<Column> columns;
    std::vector<QString> types;
    QHash<QString, int> byAttr;
    QSet<QString> names;
    std::vector<Property> props;
    bool packet = false;
    bool created = false;
    // End elements are never seen, so this counts every FIELDS element: a second one anywhere
    // fails, nested or not.
    int fieldsDepth = 0;
    qint64 rowNumber = 0;
    // Turns space-separated numbers into a property value: a 4-byte count, then each number as 2
    // bytes, in host byte order. Example: "1 3" gives count 2, then 1 and 3, 8 bytes in all.
    auto readUInt16Array = [](const QString& text, const char* name) {
        Property p;
        p.name = name;
        p.typeWord = kArray | 0x00020002u;
        QList<quint16> numbers;
        for (const QString& n : text.split(u' ', Qt::SkipEmptyParts))
            numbers.append(quint16(n.toUInt()));
        const quint32 count = quint32(numbers.size());
        p.value.append(reinterpret_cast<const char*>(&count), 4);
        for (const quint16 n : numbers)
            p.value.append(reinterpret_cast<const char*>(&n), 2);
        return p;
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        const QXmlStreamAttributes attrs = xml.attributes();
        if (name == u"DATAPACKET") {
            packet = true;
        } else if (!packet) {
            fail(u"the file is not a data packet"_s);
        } else if (name == u"FIELDS") {
            if (++fieldsDepth > 1)
                fail(u"nested tables are not supported"_s);
        } else if (name == u"FIELD") {
            // Fields must come before ROWDATA, because the columns are fixed when the storage is
            // created.
            if (created)
                fail(u"a field definition after the records"_s);
            QString type;
            FieldDef def = xmlFieldDef(attrs, type);
            const QString attrName = attrs.value(u"attrname"_s).toString();
            // Duplicates are found by exact attrname, or by field name ignoring case through the
            // lowercased set.
            if (byAttr.contains(attrName) || names.contains(def.name.toLower()))
                fail(u"the field name '%1' appears twice"_s.arg(def.name));
            names.insert(def.name.toLower());
            Column col = columnForDef(def);
            // Attribute bits: hidden 1, read-only 2, required 4, link field 8. hidden and
            // linkfield must be exactly "true", while readonly and required ignore case.
            col.attributes = quint16((def.readOnly ? 2 : 0) | (def.required ? 4 : 0)
                                     | (attrs.value(u"hidden"_s) == u"true"_s ? 1 : 0)
                                     | (attrs.value(u"linkfield"_s) == u"true"_s ? 8 : 0));
            // ROW attributes are matched through attrname, not fieldname, to this column index.
            byAttr.insert(attrName, int(columns.size()));
            columns.push_back(std::move(col));
            types.push_back(type);
        } else if (name == u"PARAMS") {
            for (const auto& a : attrs) {
                const QStringView an = a.name();
                if (an == u"LCID")
                    out.lcid = a.value().toInt();
                else if (an == u"AUTOINCVALUE") {
                    out.autoIncValue = a.value().toLongLong();
                    // Any AUTOINCVALUE, whatever its value, turns writeAutoInc on.
                    out.writeAutoInc = true;
                }
                else if (an == u"DEFAULT_ORDER")
                    props.push_back(readUInt16Array(a.value().toString(), "DEFAULT_ORDER"));
                else if (an == u"PRIMARY_KEY")
                    props.push_back(readUInt16Array(a.value().toString(), "PRIMARY_KEY"));
                else if (an == u"UNIQUE_KEY")
                    props.push_back(readUInt16Array(a.value().toString(), "UNIQUE_KEY"));
            }
        } else if (name == u"ROWDATA") {
            if (columns.empty())
                fail(u"the packet defines no fields"_s);
            // The PARAMS values are saved before create and written back after it, so values read
            // earlier end up in the storage whatever create sets.
            if (!created) {
                const int lcid = out.lcid;
                const qint64 autoInc = out.autoIncValue;
                const bool writeAutoInc = out.writeAutoInc;
                out.create(columns);
                out.lcid = lcid;
                out.autoIncValue = autoInc;
                out.writeAutoInc = writeAutoInc;
                out.datasetProps = props;
                created = true;
            }
        } else if (name == u"ROW") {
            if (!created)
                fail(u"a record outside the record data"_s);
            ++rowNumber;
            int rowState = 0;
            // Each ROW takes a slot, even one that is not then listed as a record.
            const quint32 slot = out.newSlot();
            for (const auto& a : attrs) {
                if (a.name() == u"RowState") {
                    rowState = a.value().toInt();
                    continue;
                }
                // Attributes that name no field are ignored.
                const int c = byAttr.value(a.name().toString(), -1);
                if (c < 0)
                    continue;
                try {
                    out.setValue(c, slot, xmlValue(out.columns[size_t(c)].def, types[size_t(c)], a.value().toString()));
                } catch (const DataSetError& e) {
                    // The field error is rethrown with the 1-based number of the ROW element.
                    fail(u"record %1: %2"_s.arg(rowNumber).arg(e.message()));
                }
            }
            // A row whose RowState has any bit of 0x23 set keeps its values in its slot but is not
            // appended to the record list.
            if ((rowState & 0x23) == 0)
                out.records->slots.push_back(slot);
        }
    }
    // readNext stops at the first XML error and atEnd then turns true, so malformed input is
    // reported here, after the loop.
    if (xml.hasError())
        fail(u"the XML is not well formed (line %1: %2)"_s.arg(xml.lineNumber()).arg(xml.errorString()));
    if (!packet)
        fail(u"the file is not a data packet"_s);
    // Without ROWDATA only the LCID is carried across create; autoinc values are not restored on
    // this path.
    if (!created) {
        if (columns.empty())
            fail(u"the packet defines no fields"_s);
        const int lcid = out.lcid;
        out.create(columns);
        out.lcid = lcid;
        out.datasetProps = props;
    }
    out.compactSlots();
}

} // namespace corvane::dataset::detail
