#pragma once
// Helpers shared by the dataset tests: field lists, reading an XML data
// packet independently of the library, and building binary packets by hand.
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

// Little-endian byte writer for hand-made packets.
class PacketBuilder
{
public:
    PacketBuilder& u8(quint8 v);
    PacketBuilder& u16(quint16 v);
    PacketBuilder& u32(quint32 v);
    PacketBuilder& f64(double v);
    PacketBuilder& bytes(const QByteArray& b);
    PacketBuilder& name(const QByteArray& n); // 1-byte length + bytes
    qsizetype size() const { return m_data.size(); }
    void patchU16(qsizetype at, quint16 v);
    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

// A valid packet: ID (Integer), Name (String 20), Note (Memo), Amount (Float),
// Photo (Blob), three records; used as the base of the damaged-file cases.
QByteArray samplePacket();

} // namespace corvane::dataset::test
