/*
 * Builds inputs for the dataset tests: a fixed contact field layout, a contact table filled from
 * semicolon-separated text rows, a column reader, a three-record packet written by the library,
 * and an XML packet reader that uses QXmlStreamReader instead of the library's own loader. Both
 * table builders follow the same Cursor order: append, set fields, then post. The XML reader keeps
 * every value as text, so tests can compare it with what the library loads.
 */
#include "tests/dataset/DatasetTestData.h"

#include "platform/dataset/Windows1252.h"

#include <QFile>
#include <QXmlStreamReader>


using namespace Qt::StringLiterals;

namespace corvane::dataset::test {

QList<FieldDef> contactFields()
{
    return {
        {u"ContactID"_s, FieldType::Integer},  {u"Title"_s, FieldType::String, 10},
        {u"Forename"_s, FieldType::String, 25}, {u"Surname"_s, FieldType::String, 35},
        {u"Country"_s, FieldType::String, 6},   {u"Cell"_s, FieldType::String, 16},
        {u"Custom1"_s, FieldType::String, 50},  {u"Custom2"_s, FieldType::String, 50},
        {u"Custom3"_s, FieldType::String, 50},
    };
}

std::shared_ptr<Table> contactTable(const QStringList& rows)
{
    auto table = std::make_shared<Table>(contactFields());
    Cursor c(table);
    const QStringList names = {u"ContactID"_s, u"Title"_s, u"Forename"_s, u"Surname"_s, u"Country"_s, u"Cell"_s};
    for (const QString& row : rows) {
        // Only the first six parts are used, in the order of names, so the three Custom fields are
        // never set. Extra parts are ignored, and missing trailing parts leave their fields unset.
        // For example, "7;;Ann" sets ContactID to 7 and Forename to Ann and leaves Title
        // untouched.
        const QStringList parts = row.split(u';');
        c.append();
        for (qsizetype i = 0; i < parts.size() && i < names.size(); ++i) {
            // An empty part causes no setAsString call, so that field keeps whatever append gave
            // it rather than getting an empty string.
            if (!parts[i].isEmpty())
                c.fieldByName(names[i]).setAsString(parts[i]);
        }
        c.post();
    }
    return table;
}

QStringList columnValues(Cursor& cursor, const QString& field)
{
    QStringList out;
    for (int row = 0; row < cursor.recordCount(); ++row)
        out.append(cursor.valueAt(row, cursor.fieldIndex(field)).toString());
    return out;
}

XmlPacket readXmlPacket(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty packet, which looks the same as a file with no
    // FIELD or ROW elements.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QXmlStreamReader xml;
    // Without an encoding declaration the text is in Windows-1252.
    if (bytes.left(100).contains("encoding="))
        xml.addData(bytes);
    else
        xml.addData(cp1252::decode(bytes));
    XmlPacket packet;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == u"FIELD") {
            packet.fields.append({a.value(u"attrname"_s).toString(), a.value(u"fieldtype"_s).toString(),
                                  a.value(u"SUBTYPE"_s).toString()});
        } else if (xml.name() == u"ROW") {
            QHash<QString, QString> row;
            // Every attribute of a ROW becomes a key, so a field with no attribute has no key at
            // all. Rows are kept in document order.
            for (const auto& attr : a)
                row.insert(attr.name().toString(), attr.value().toString());
            packet.rows.append(row);
        }
    }
    return packet;
}

QByteArray samplePacket()
{
    Table t({{u"ID"_s, FieldType::Integer},
             {u"Name"_s, FieldType::String, 20},
             {u"Note"_s, FieldType::Memo},
             {u"Amount"_s, FieldType::Float},
             {u"Photo"_s, FieldType::Blob}});
    // The no-op deleter lets the Cursor share the stack Table without deleting it. The cursor must
    // not outlive t, and here both end with the function.
    Cursor c(std::shared_ptr<Table>(&t, [](Table*) {}));
    for (int i = 1; i <= 3; ++i) {
        c.append();
        c.fieldByName(u"ID"_s).setAsInteger(i);
        c.fieldByName(u"Name"_s).setAsString(u"Name %1"_s.arg(i));
        c.fieldByName(u"Note"_s).setAsString(u"A note\r\nwith two lines"_s);
        // Gives the Amount values 1.5, 3.0 and 4.5 for the three records.
        c.fieldByName(u"Amount"_s).setAsFloat(i * 1.5);
        // The explicit size keeps the blob at exactly eight bytes.
        c.fieldByName(u"Photo"_s).setValue(QByteArray("\x89PNG\r\n\x1a\n", 8));
        c.post();
    }
    return t.saveToData();
}

} // namespace corvane::dataset::test
