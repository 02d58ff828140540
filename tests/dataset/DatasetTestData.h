#pragma once
// Shared by the dataset tests: field lists, a small valid packet, and reading
// an XML data packet independently of the library.
#include "platform/dataset/Cursor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvane::dataset::test {

// The field layout of Contact.cds.
QList<FieldDef> contactFields();

// A table with contacts (ContactID, Title, Forename, Surname, Country, Cell)
// from rows of "id;title;forename;surname;country;cell".
std::shared_ptr<Table> contactTable(const QStringList& rows);

// All values of one column through a cursor in its current order (as text).
QStringList columnValues(Cursor& cursor, const QString& field);

// An XML data packet read with QXmlStreamReader, kept as text.
struct XmlPacket
{
    struct Field
    {
        QString attrName;
        QString fieldType;
        QString subType;
    };
    QList<Field> fields;
    QList<QHash<QString, QString>> rows; // attribute name -> text; NULL fields are absent
};
XmlPacket readXmlPacket(const QString& path);

// A valid packet: ID (Integer), Name (String 20), Note (Memo), Amount (Float),
// Photo (Blob), three records; used as the base of the damaged-file cases.
QByteArray samplePacket();

} // namespace corvane::dataset::test
