// The binary message format against fixed bytes: the worked examples and value
// vectors of the format notes, a request captured from a foreign client, and
// malformed, truncated and oversized input.
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/ComplexType.h"
#include "platform/rpc/ExceptionRegistry.h"
#include "platform/rpc/RpcErrors.h"

#include <QByteArray>
#include <QUuid>

#include "tests/common/WireExamples.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace Qt::StringLiterals;
using namespace corvane::rpc;

using namespace corvane::test;

namespace {

// The client identity carried by the captured foreign request; decoding it must yield this id, and
// the encoder must write it back byte for byte.
const QUuid kCapturedClientId(u"{15262A28-3E6A-41A3-BB92-392D63F33488}"_s);

// A request as a foreign Delphi client sends it: one string parameter.
const QByteArray kCapturedRequest = hex("52 4F 31 30 37 00 00 00 00 00 00 00 28 2A 26 15 6A 3E A3 41 BB 92 39 2D 63"
                                        "F3 34 88 16 00 00 00 6D 41 69 72 4C 69 73 74 43 6F 6D 6D 61 6E 64 53 65 72"
                                        "76 69 63 65 0E 00 00 00 45 78 65 63 75 74 65 43 6F 6D 6D 61 6E 64 0F 00 00"
                                        "00")
                                    + QByteArray("PLAYER 1-1 STOP");

// ---- Worked examples: decoding and byte-for-byte encoding ----------------------------

struct Fixture
{
    // Label shown by SCOPED_TRACE and in the truncation traces, so a failure names its fixture.
    const char* name;
    // The complete message as sent, header included: it is decoded, cut at every length and, where
    // encode is set, rebuilt exactly.
    QByteArray bytes;
    // The kind of message expected after decoding; for an exception, first and second hold the
    // class and the text instead of the names.
    MessageType type;
    // Whether the body after the header was deflated; decode must report this through
    // wasCompressed.
    bool compressed;
    QUuid clientId;
    QString first;   // interface name or exception class
    QString second;  // message name or exception text
    // Reads and checks the values after the names.
    std::function<void(BinReader&)> checkValues;
    // Builds the same message with our writer; empty for compressed fixtures.
    std::function<QByteArray()> encode;
};

// Builds the list afresh on each call; the decode, encode and truncation tests each loop over it.
std::vector<Fixture> fixtures()
{
    return {
        {"login request", kLoginRequest, MessageType::Message, false, kClientId, u"LoginService"_s, u"Login"_s,
         [](BinReader& r) {
             // Values are read by position, in the order the encoder wrote them; the decode test
             // then requires the reader to be at its end, so a missing or extra value fails.
             EXPECT_EQ(r.readString(), u"alice"_s);
             EXPECT_EQ(r.readString(), u"s3cret!"_s);
         },
         [] {
             // A fixed client id keeps the header equal to the fixture's, since a
             // default-constructed BinMessage draws a new one.
             BinMessage message(kClientId);
             OutgoingMessage req = message.createRequest(u"CVSMSLibrary"_s, u"LoginService"_s, u"Login"_s);
             req.writer().writeString(u"alice");
             req.writer().writeString(u"s3cret!");
             // finish returns the whole message, header and body, which is compared with the
             // fixture.
             return req.finish();
         }},
        {"login reply", kLoginReply, MessageType::Message, false, kClientId, u"LoginService"_s,
         u"LoginResponse"_s,
         [](BinReader& r) {
             EXPECT_TRUE(r.readBoolean());
             EXPECT_EQ(r.readInteger(), 250);
             EXPECT_FALSE(r.readBoolean());
             EXPECT_EQ(r.readString(), u"Welcome"_s);
         },
         [] {
             // The service side: a reply built from the decoded request.
             const IncomingMessage request = IncomingMessage::decode(kLoginRequest);
             // The reply takes its client id and names from the decoded request: the fixture
             // decodes to LoginService and LoginResponse, and these bytes must equal kLoginReply.
             OutgoingMessage reply = OutgoingMessage::reply(request);
             // Boolean, integer, boolean, string: the same order in which checkValues reads them.
             reply.writer().writeBoolean(true);
             reply.writer().writeInteger(250);
             reply.writer().writeBoolean(false);
             reply.writer().writeString(u"Welcome");
             return reply.finish();
         }},
        {"exception", kSendFailure, MessageType::Exception, false, kClientId, u"ESendMsgFailure"_s,
         u"Insufficient credit"_s, [](BinReader& r) { EXPECT_EQ(r.readInteger(), 1001); },
         [] {
             // The class and the text fill the two name slots; 1001 follows as an extra integer
             // field of the exception.
             OutgoingMessage ex = OutgoingMessage::exception(kClientId, u"ESendMsgFailure"_s, u"Insufficient credit"_s);
             ex.writer().writeInteger(1001);
             return ex.finish();
         }},
        {"compressed reply", kLoginReplyCompressed, MessageType::Message, true, kClientId, u"LoginService"_s,
         u"LoginResponse"_s,
         [](BinReader& r) {
             // The values match the plain login reply, because compression changes only the bytes
             // after the header.
             EXPECT_TRUE(r.readBoolean());
             EXPECT_EQ(r.readInteger(), 250);
             EXPECT_FALSE(r.readBoolean());
             EXPECT_EQ(r.readString(), u"Welcome"_s);
         },
         {}},
        {"captured foreign request", kCapturedRequest, MessageType::Message, false, kCapturedClientId,
         u"mAirListCommandService"_s, u"ExecuteCommand"_s,
         [](BinReader& r) { EXPECT_EQ(r.readString(), u"PLAYER 1-1 STOP"_s); },
         [] {
             // The static request form, given an explicit client id, must reproduce the foreign
             // client's bytes exactly.
             OutgoingMessage req =
                 OutgoingMessage::request(kCapturedClientId, u"mAirListCommandService"_s, u"ExecuteCommand"_s);
             req.writer().writeString(u"PLAYER 1-1 STOP");
             return req.finish();
         }},
    };
}

// Every fixture is decoded and its header fields, names and values are checked against the row;
// SCOPED_TRACE tags any failure with the fixture's name.
TEST(RpcFormat, fixtures_decodeToTheirValues)
{
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        // decode parses the header and the names and, for a compressed fixture, inflates the body
        // before any value is read.
        IncomingMessage msg = IncomingMessage::decode(f.bytes);
        EXPECT_EQ(msg.type(), f.type);
        EXPECT_EQ(msg.wasCompressed(), f.compressed);
        EXPECT_EQ(msg.clientId(), f.clientId);
        EXPECT_EQ(msg.interfaceName(), f.first);
        EXPECT_EQ(msg.messageName(), f.second);
        f.checkValues(msg.reader());
        // Being at the end after checkValues proves the fixture holds no bytes beyond the expected
        // values.
        EXPECT_TRUE(msg.reader().atEnd());
    }
}

TEST(RpcFormat, fixtures_encodeByteForByte)
{
    for (const Fixture& f : fixtures()) {
        // Only the compressed fixture lacks an encoder; compressedWriter_inflatesToTheFixtureBody
        // covers that direction.
        if (!f.encode)
            continue;
        SCOPED_TRACE(f.name);
        // Hex strings with spaces make a mismatch print as readable byte lists.
        EXPECT_EQ(f.encode().toHex(' '), f.bytes.toHex(' '));
    }
}

TEST(RpcFormat, compressedWriter_inflatesToTheFixtureBody)
{
    // Deflaters differ in their bytes, so compare the header and the inflated body.
    const IncomingMessage request = IncomingMessage::decode(kLoginRequest);
    MessageOptions options;
    // A threshold of zero forces compression of this small reply, which would otherwise go out
    // plain.
    options.minSizeForCompression = 0;
    OutgoingMessage reply = OutgoingMessage::reply(request, options);
    reply.writer().writeBoolean(true);
    reply.writer().writeInteger(250);
    reply.writer().writeBoolean(false);
    reply.writer().writeString(u"Welcome");
    const QByteArray bytes = reply.finish();

    // The header must equal the compressed fixture's, compression flag included.
    EXPECT_EQ(bytes.left(kHeaderSize).toHex(' '), kLoginReplyCompressed.left(kHeaderSize).toHex(' '));
    // These two bytes are the zlib header; 78 9C is what zlib writes at its default level.
    EXPECT_EQ(bytes.mid(kHeaderSize, 2).toHex(), "789c");
    const IncomingMessage decoded = IncomingMessage::decode(bytes);
    EXPECT_TRUE(decoded.wasCompressed());
    // After inflation the body must be exactly kLoginReply without its header.
    EXPECT_EQ(decoded.body().toHex(' '), kLoginReply.mid(kHeaderSize).toHex(' '));
}

TEST(RpcFormat, everyTruncationOfAFixture_isAFormatError)
{
    for (const Fixture& f : fixtures()) {
        // Every prefix is tried, from empty to one byte short of the full message, so each cut
        // position is covered.
        for (qsizetype n = 0; n < f.bytes.size(); ++n) {
            SCOPED_TRACE(std::string(f.name) + " cut at " + std::to_string(n));
            const QByteArray cut = f.bytes.left(n);
            // The throw comes from decode when the cut falls in the header, the names or the
            // deflated stream, and from checkValues when it falls inside the values; either way it
            // must be MessageFormatError.
            EXPECT_THROW(
                {
                    IncomingMessage msg = IncomingMessage::decode(cut);
                    // A cut between values decodes; reading the values must then fail.
                    f.checkValues(msg.reader());
                },
                MessageFormatError);
        }
    }
}

// ---- Value vectors -------------------------------------------------------------------

TEST(RpcFormat, dateTimeVectors)
{
    struct Row
    {
        QDateTime value;
        const char* bytes;
        bool exact;   // false: another encoder may differ in the last bit
    };
    const Row rows[] = {
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC), "00 00 00 00 40 F8 D8 40", true},
        {QDateTime(QDate(2023, 3, 15), QTime(12, 0), Qt::UTC), "00 00 00 00 10 F9 E5 40", true},
        {QDateTime(QDate(2026, 8, 30), QTime(22, 27, 30, 487), Qt::UTC), "8F EE D2 F1 1D 97 E6 40", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value.toString(Qt::ISODateWithMs).toStdString());
        const QByteArray bytes = hex(row.bytes);
        BinReader reader(bytes);
        // Decoding is compared exactly for every row; only the encoding of an inexact row may
        // differ.
        EXPECT_EQ(reader.readDateTime(), row.value);

        BinWriter writer;
        writer.writeDateTime(row.value);
        if (row.exact) {
            EXPECT_EQ(writer.data().toHex(' '), hex(row.bytes).toHex(' '));
        } else {
            double ours = 0;
            double theirs = 0;
            // memcpy moves the eight bytes into a double without reading the byte buffer through a
            // double pointer.
            std::memcpy(&ours, writer.data().constData(), 8);
            std::memcpy(&theirs, hex(row.bytes).constData(), 8);
            // The allowed error is the gap from theirs to the next double toward zero, one unit in
            // the last place: a one-bit difference passes, anything larger fails.
            EXPECT_LE(std::abs(ours - theirs), std::abs(std::nextafter(theirs, 0.0) - theirs));
        }
    }
}

TEST(RpcFormat, dateTime_beforeTheEpochAndRounding)
{
    // -1.25 is 1899-12-29 06:00: the day counts back, the time of day forward.
    EXPECT_EQ(dateTimeFromWire(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC));
    // Encoding must give exactly -1.25 back, so the split into day and time of day round-trips for
    // dates before the epoch.
    EXPECT_DOUBLE_EQ(dateTimeToWire(QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC)), -1.25);
    // A value a hair below midnight rounds to the next day, not to 23:59:59.999 + 1 ms.
    EXPECT_EQ(dateTimeFromWire(std::nextafter(45001.0, 0.0)), QDateTime(QDate(2023, 3, 16), QTime(0, 0), Qt::UTC));
    // NaN, infinity and values far out of range on either side must raise MessageFormatError
    // instead of producing a date; the streamed value names the failing input.
    for (const double bad : {std::nan(""), HUGE_VAL, -1e9, 3e6})
        EXPECT_THROW(dateTimeFromWire(bad), MessageFormatError) << bad;
}

TEST(RpcFormat, guid_isWrittenInTheWindowsLayout)
{
    // One vector fixes both directions: kClientId must encode to these 16 bytes and decode back
    // from them.
    EXPECT_EQ(guidToWire(kClientId).toHex(' '), "3c 2d 1e 0f 5a 4b 78 69 87 96 a5 b4 c3 d2 e1 f0");
    EXPECT_EQ(guidFromWire(hex("3C 2D 1E 0F 5A 4B 78 69 87 96 A5 B4 C3 D2 E1 F0")), kClientId);
}

TEST(RpcFormat, simpleValueVectors)
{
    BinWriter w;
    w.writeWideString(u"alice");
    // takeData returns the bytes and empties the writer, so each expectation covers only what was
    // written since the previous take. The wide-string length counts characters: 5 for alice,
    // followed by ten bytes, two per character.
    EXPECT_EQ(w.takeData().toHex(' '), "05 00 00 00 61 00 6c 00 69 00 63 00 65 00");
    const QByteArray binary = hex("DE AD");
    // writeBinary takes a pointer so that an absent value can be written: data gives 01, a length
    // and the bytes; nullptr gives a single 00.
    w.writeBinary(&binary);
    w.writeBinary(nullptr);
    EXPECT_EQ(w.takeData().toHex(' '), "01 02 00 00 00 de ad 00");
    w.writeString(u"");
    w.writeBoolean(true);
    w.writeInteger(-2);
    // An empty string is just its zero length; a boolean and an integer take four bytes each, and
    // -2 appears as FE FF FF FF.
    EXPECT_EQ(w.takeData().toHex(' '), "00 00 00 00 01 00 00 00 fe ff ff ff");

    const QByteArray input = hex("05 00 00 00 61 00 6C 00 69 00 63 00 65 00 01 02 00 00 00 DE AD 00 02 00 00 00");
    BinReader r(input);
    EXPECT_EQ(r.readWideString(), u"alice"_s);
    // readBinary returns an optional, so the absent value (00) stays distinct from empty data.
    EXPECT_EQ(r.readBinary(), std::optional<QByteArray>(binary));
    EXPECT_EQ(r.readBinary(), std::nullopt);
    EXPECT_TRUE(r.readBoolean());   // any non-zero value
}

// SmsInfo of the notes: id Integer, Recipient AnsiString, Text Utf8String.
class SmsInfo : public ComplexType
{
public:
    // The wire carries no field names, so writeFields and readFields must keep the same order: id,
    // recipient, text.
    qint32 id = 0;
    QString recipient;
    QString text;

    // The class name goes on the wire ahead of the fields, and readComplex uses it to choose the
    // class to create, as the registry test shows.
    QString className() const override { return u"SmsInfo"_s; }
    void writeFields(BinWriter& w) const override
    {
        w.writeInteger(id);
        // recipient goes through writeString, which encodes in the writer's code page; text goes
        // through writeUtf8String.
        w.writeString(recipient);
        w.writeUtf8String(text);
    }
    void readFields(BinReader& r) override
    {
        id = r.readInteger();
        recipient = r.readString();
        text = r.readUtf8String();
    }
    // clone copies all three fields through the copy constructor.
    std::unique_ptr<ComplexType> clone() const override { return std::make_unique<SmsInfo>(*this); }
};

class SmsInfoArray : public ArrayType
{
public:
    // A null entry is a nil element and is written as the single 00 byte.
    std::vector<std::unique_ptr<SmsInfo>> items;

    QString className() const override { return u"SmsInfoArray"_s; }
    qint32 count() const override { return qint32(items.size()); }
    // One byte is the smallest an element takes on the wire: the 00 of a nil entry.
    qsizetype minElementWireSize() const override { return 1; }
    void writeElements(BinWriter& w) const override
    {
        for (const auto& item : items)
            writeComplex(w, item.get());
    }
    // n is the count readArray has already read; clearing first makes a reused array hold only the
    // decoded elements.
    void readElements(BinReader& r, qint32 n) override
    {
        items.clear();
        for (qint32 i = 0; i < n; ++i)
            items.push_back(readComplex<SmsInfo>(r));
    }
};

// One SmsInfo with id 7, recipient +4912345 and text Hi, as a complete struct; the same bytes
// appear alone and as an array element.
const char* const kSmsInfoBytes = "01 07 00 00 00 53 6D 73 49 6E 66 6F 07 00 00 00"
                                  "08 00 00 00 2B 34 39 31 32 33 34 35 02 00 00 00 48 69";

TEST(RpcFormat, structAndArrayVectors)
{
    // A present element and a null one, so both encodings appear in the array.
    SmsInfoArray array;
    array.items.push_back(std::make_unique<SmsInfo>());
    array.items.back()->id = 7;
    array.items.back()->recipient = u"+4912345"_s;
    array.items.back()->text = u"Hi"_s;
    array.items.push_back(nullptr);

    BinWriter w;
    writeComplex(w, array.items.front().get());
    EXPECT_EQ(w.takeData().toHex(' '), hex(kSmsInfoBytes).toHex(' '));
    writeArray(w, &array);
    // The array is the prefix that writeArrayBegin(2) also writes (see the last expectation), then
    // the struct, then 00 for the null element.
    const QByteArray arrayBytes = hex("01 02 00 00 00") + hex(kSmsInfoBytes) + hex("00");
    EXPECT_EQ(w.takeData().toHex(' '), arrayBytes.toHex(' '));
    // Arrays of simple values are written by hand: writeArrayBegin and then the values. writeArray
    // with nullptr adds the 00 of a nil array.
    w.writeArrayBegin(2);
    w.writeInteger(1);
    w.writeInteger(2);
    writeArray(w, nullptr);
    EXPECT_EQ(w.takeData().toHex(' '), "01 02 00 00 00 01 00 00 00 02 00 00 00 00");

    SmsInfoArray back;
    // The extra 00 is a nil array for the second readArray.
    const QByteArray input = arrayBytes + hex("00");
    BinReader r(input);
    ASSERT_TRUE(readArray(r, back));
    ASSERT_EQ(back.items.size(), 2u);
    ASSERT_TRUE(back.items[0]);
    EXPECT_EQ(back.items[0]->id, 7);
    EXPECT_EQ(back.items[0]->recipient, u"+4912345"_s);
    EXPECT_EQ(back.items[0]->text, u"Hi"_s);
    // The nil element comes back as a null pointer, not as an empty SmsInfo.
    EXPECT_FALSE(back.items[1]);
    EXPECT_FALSE(readArray(r, back));   // nil leaves the array as it was
    EXPECT_EQ(back.items.size(), 2u);
}

class SmsInfoEx : public SmsInfo
{
public:
    // Only the class name changes, so the fields and their wire layout stay those of SmsInfo.
    QString className() const override { return u"SmsInfoEx"_s; }
};

TEST(RpcFormat, readComplex_makesTheRegisteredSubclassOfTheSendersClassName)
{
    ClassRegistry registry;
    // Only SmsInfoEx is registered; for any other name readComplex falls back to the type it is
    // asked for.
    registry.registerClass(u"SmsInfoEx"_s, [] { return std::make_unique<SmsInfoEx>(); });
    QByteArray bytes = hex(kSmsInfoBytes);
    // The replacement has the same length, so the length prefix in front of the name stays valid.
    bytes.replace("SmsInfo", "SmsInfX");   // an unknown class name of the same length
    // make_unique provides a reader lvalue within one expression; the unknown name yields a plain
    // SmsInfo.
    EXPECT_EQ(typeid(*readComplex<SmsInfo>(*std::make_unique<BinReader>(bytes), registry)), typeid(SmsInfo));

    BinWriter w;
    SmsInfoEx ex;
    writeComplex(w, &ex);
    BinReader r(w.data());
    // A registered name makes readComplex create that subclass although the call asks for SmsInfo.
    EXPECT_EQ(typeid(*readComplex<SmsInfo>(r, registry)), typeid(SmsInfoEx));
}

// ---- Field order ---------------------------------------------------------------------

TEST(RpcFormat, fieldNames_sortThePlatformsWay)
{
    // The order ignores case and compares plain characters: Id, id2 and Idx sort together whatever
    // their case, Item10 precedes Item2 because '1' < '2', and _Alpha comes after Zeta.
    EXPECT_EQ(sortedFieldNames({u"serverMsg"_s, u"Credit"_s, u"Demo"_s, u"_Alpha"_s, u"Zeta"_s, u"Item10"_s,
                                u"Item2"_s, u"Id"_s, u"Idx"_s, u"id2"_s}),
              (QStringList{u"Credit"_s, u"Demo"_s, u"Id"_s, u"id2"_s, u"Idx"_s, u"Item10"_s, u"Item2"_s,
                           u"serverMsg"_s, u"Zeta"_s, u"_Alpha"_s}));
    // The records of the service contract, from their declared order.
    EXPECT_EQ(sortedFieldNames({u"From"_s, u"Callback"_s, u"DelivAck"_s, u"DelivTime"_s, u"MsgArray"_s}),
              (QStringList{u"Callback"_s, u"DelivAck"_s, u"DelivTime"_s, u"From"_s, u"MsgArray"_s}));
    // Build moves ahead of the version fields; the declared order is not kept.
    EXPECT_EQ(sortedFieldNames({u"MajorVersion"_s, u"MinorVersion"_s, u"Release"_s, u"Build"_s}),
              (QStringList{u"Build"_s, u"MajorVersion"_s, u"MinorVersion"_s, u"Release"_s}));
    // TelNo precedes TextMsg because 'l' sorts before 'x'.
    EXPECT_EQ(sortedFieldNames({u"TextMsg"_s, u"TelNo"_s, u"ID"_s}), (QStringList{u"ID"_s, u"TelNo"_s, u"TextMsg"_s}));
}

// ---- Text in the wire code page ------------------------------------------------------

TEST(RpcFormat, strings_travelInTheWireCodePage)
{
    struct Row
    {
        WireCodePage codePage;
        QString text;
        const char* bytes;
        // What a reader with the same code page returns; it differs from text where characters
        // cannot be encoded.
        QString readBack;
    };
    const Row rows[] = {
        {WireCodePage::Utf8, u"Привет €5"_s, "d0 9f d1 80 d0 b8 d0 b2 d0 b5 d1 82 20 e2 82 ac 35", u"Привет €5"_s},
        {WireCodePage::Utf8, u"😀"_s, "f0 9f 98 80", u"😀"_s},
        {WireCodePage::Windows1252, u"€ café Ÿ"_s, "80 20 63 61 66 e9 20 9f", u"€ café Ÿ"_s},
        // Characters outside the code page become one '?' per character.
        {WireCodePage::Windows1252, u"Привет😀"_s, "3f 3f 3f 3f 3f 3f 3f", u"???????"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        // The writer's code page decides how writeString encodes the text.
        BinWriter w(row.codePage);
        w.writeString(row.text);
        const QByteArray expected = hex(row.bytes);
        // mid(4) skips the four-byte length, so only the text bytes are compared.
        EXPECT_EQ(w.data().mid(4).toHex(' '), expected.toHex(' '));
        // The length counts bytes, not characters: "Привет €5" has 9 characters but 17 UTF-8
        // bytes, and the prefix must be 17.
        EXPECT_EQ(BinReader(w.data()).readInteger(), expected.size());
        // The last row reads back seven '?' from eight UTF-16 units, because the emoji, a
        // surrogate pair, becomes a single '?'.
        EXPECT_EQ(BinReader(w.data(), row.codePage).readString(), row.readBack);
    }
    // The bytes Windows-1252 leaves undefined decode to the C1 control of that value.
    EXPECT_EQ(decodeWireText(hex("81 8d"), WireCodePage::Windows1252), QStringView(u"\u0081\u008d").toString());
    // Surrounding spaces and letter case do not prevent recognition; an unknown name yields
    // nullopt.
    EXPECT_EQ(wireCodePageFromName(u" windows-1252 "), WireCodePage::Windows1252);
    EXPECT_EQ(wireCodePageFromName(u"UTF-8"), WireCodePage::Utf8);
    EXPECT_EQ(wireCodePageFromName(u"latin9"), std::nullopt);
}

TEST(RpcFormat, exceptionText_isUtf8OrElseWindows1252)
{
    // The first variant is valid UTF-8 for é; the second holds é as the single Windows-1252 byte
    // E9. Both must decode to Crédit.
    for (const QByteArray& text : {QByteArray("Cr\xc3\xa9" "dit"), QByteArray("Cr\xe9" "dit")}) {
        // The fixture's first 0x2F bytes are kept, and a new text with its integer field is
        // appended after them.
        QByteArray bytes = kSendFailure.left(0x2F);
        BinWriter w;
        w.writeAnsiBytes(text);
        w.writeInteger(1);
        bytes += w.data();
        EXPECT_EQ(IncomingMessage::decode(bytes).exceptionMessage(), u"Crédit"_s);
    }
}

// ---- Malformed input -----------------------------------------------------------------

QByteArray deflate(const QByteArray& data, int level)
{
    // compressBound gives the largest size compress2 can produce, so out is big enough; compress2
    // then stores the real length in size.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                        uLong(data.size()), level),
              Z_OK);
    out.resize(qsizetype(size));
    return out;
}

QByteArray compressedMessage(const QByteArray& body, int level = 6)
{
    // The compressed fixture's header already carries the compression flag, so any body deflated
    // here decodes as a compressed message.
    return kLoginReplyCompressed.left(kHeaderSize) + deflate(body, level);
}

TEST(RpcFormat, malformedMessages_areRefusedWithAClearError)
{
    const QByteArray header = kLoginRequest.left(kHeaderSize);
    QByteArray eventHeader = header;
    // Byte 6 holds the message type; decode refuses type 0x02, and its error must name it.
    eventHeader[6] = 0x02;
    QByteArray badAdler = kLoginReplyCompressed;
    // Flipping the lowest bit of the last byte alters zlib's trailing checksum, while the deflated
    // data itself is untouched.
    badAdler[badAdler.size() - 1] = char(badAdler.back() ^ 0x01);
    struct Row
    {
        const char* name;
        QByteArray bytes;
        const char* messagePart;
    };
    // Each row pairs an input with a fragment its error text must contain, so the refusals are
    // told apart rather than merely thrown.
    const Row rows[] = {
        {"empty", QByteArray(), "not a binary message"},
        {"html page", QByteArray("<html><body>Internal error</body></html>"), "not a binary message"},
        {"encrypted", QByteArray("roroc") + QByteArray(40, '\0'), "encrypted"},
        {"short header", header.left(20), "header needs 28 bytes"},
        {"event message", eventHeader + hex("00 00 00 00 00 00 00 00"), "type 0x02"},
        {"negative name length", header + hex("FF FF FF FF"), "negative length"},
        {"name past the end", header + hex("FF FF FF 7F 41 42"), "runs past the end"},
        {"truncated zlib", kLoginReplyCompressed.chopped(6), "truncated"},
        {"corrupt zlib", kLoginReplyCompressed.left(kHeaderSize) + hex("78 9C FF FF FF FF"), "corrupt"},
        {"wrong checksum", badAdler, "corrupt"},
        {"stray bytes after zlib", kLoginReplyCompressed + hex("00"), "stray"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            IncomingMessage::decode(row.bytes);
            // Reached only if decode returns; any exception other than MessageFormatError escapes
            // and fails the test.
            ADD_FAILURE() << "decoded";
        } catch (const MessageFormatError& e) {
            // The fragment is matched without regard to case.
            EXPECT_TRUE(e.message().contains(QLatin1StringView(row.messagePart), Qt::CaseInsensitive))
                << e.what();
        }
    }
}

TEST(RpcFormat, malformedValues_areRefusedWithoutReadingPastTheEnd)
{
    struct Row
    {
        const char* name;
        const char* bytes;
        std::function<void(BinReader&)> read;
    };
    // In each row a length, count, flag or value asks for more bytes than follow or is out of
    // range; for example, a wide string of 3 characters needs 6 bytes but only 4 follow, and
    // readArrayBegin(4) on a count of 3 needs 12 bytes where 8 remain.
    const Row rows[] = {
        {"short integer", "01 02 03", [](BinReader& r) { r.readInteger(); }},
        {"string past the end", "05 00 00 00 41 42", [](BinReader& r) { r.readString(); }},
        {"negative string length", "FE FF FF FF", [](BinReader& r) { r.readString(); }},
        {"wide string past the end", "03 00 00 00 41 00 42 00", [](BinReader& r) { r.readWideString(); }},
        {"array count beyond the data", "01 00 00 00 10 00 00 00 00", [](BinReader& r) { r.readArrayBegin(1); }},
        {"integer array count beyond the data", "01 03 00 00 00 01 00 00 00 02 00 00 00",
         [](BinReader& r) { r.readArrayBegin(4); }},
        {"presence flag 2", "02 00 00 00 00", [](BinReader& r) { r.readStructBegin(); }},
        {"class name past the end", "01 40 00 00 00 41", [](BinReader& r) { r.readStructBegin(); }},
        {"short guid", "01 02 03 04", [](BinReader& r) { r.readGuid(); }},
        {"date-time not a number", "00 00 00 00 00 00 F8 7F", [](BinReader& r) { r.readDateTime(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = hex(row.bytes);
        BinReader reader(bytes);
        EXPECT_THROW(row.read(reader), MessageFormatError);
    }
}

TEST(RpcFormat, compression_thresholdAndHeaders)
{
    // The body is compressed once it is larger than the threshold (names included).
    const auto messageWithBody = [](qsizetype bodySize) {
        OutgoingMessage req = OutgoingMessage::request(kClientId, u"S"_s, u"Op"_s);   // names take 4+1+4+2 bytes
        // Subtracting the 11 bytes of names makes the body exactly bodySize.
        req.writer().writeRaw(QByteArray(bodySize - 11, 'x'));
        return req.finish();
    };
    const QByteArray atThreshold = messageWithBody(4096);
    // At exactly 4096 the body stays plain: header plus 4096 bytes.
    EXPECT_EQ(atThreshold.size(), kHeaderSize + 4096);
    // Byte 5 is the compression flag: 0 here, 1 for the body one byte larger.
    EXPECT_EQ(atThreshold[5], '\0');
    const QByteArray above = messageWithBody(4097);
    EXPECT_EQ(above[5], '\x01');
    // 4097 bytes made almost entirely of 'x' deflate to far less than 200.
    EXPECT_LT(above.size(), 200);
    // The decoded body has its inflated size, names included.
    EXPECT_EQ(IncomingMessage::decode(above).body().size(), 4097);

    // Any zlib header is accepted (78 DA: best compression).
    const QByteArray best = compressedMessage(kLoginReply.mid(kHeaderSize), 9);
    // Level 9 makes zlib write 78 DA instead of 78 9C.
    EXPECT_EQ(best.mid(kHeaderSize, 2).toHex(), "78da");
    EXPECT_EQ(IncomingMessage::decode(best).body(), kLoginReply.mid(kHeaderSize));
}

TEST(RpcFormat, inflatedSize_isCapped)
{
    // 16 MB of zeros deflate to about 16 KB.
    BinWriter w;
    // Two names, then 16 MiB of zeros, laid out as a reply body.
    w.writeAnsiBytes("LoginService");
    w.writeAnsiBytes("LoginResponse");
    w.writeRaw(QByteArray(16 * 1024 * 1024, '\0'));
    const QByteArray bomb = compressedMessage(w.data());
    // The test is pointless unless the deflated message is small, so ASSERT stops it otherwise.
    ASSERT_LT(bomb.size(), 100 * 1024);
    MessageOptions options;
    options.maxBodySize = 1024 * 1024;
    try {
        IncomingMessage::decode(bomb, options);
        ADD_FAILURE() << "decoded";
    } catch (const MessageFormatError& e) {
        // The limit appears in bytes: 1024 * 1024 is 1048576.
        EXPECT_TRUE(e.message().contains(u"limit of 1048576 bytes"_s)) << e.what();
    }
    // The same cap applies to a plain body; a body at the cap is fine.
    options.maxBodySize = kLoginReply.size() - kHeaderSize;
    // At the cap both forms decode, and one byte less refuses both, so the inflated size is
    // measured and only sizes above the cap fail.
    EXPECT_NO_THROW(IncomingMessage::decode(kLoginReply, options));
    EXPECT_NO_THROW(IncomingMessage::decode(kLoginReplyCompressed, options));
    options.maxBodySize -= 1;
    EXPECT_THROW(IncomingMessage::decode(kLoginReply, options), MessageFormatError);
    EXPECT_THROW(IncomingMessage::decode(kLoginReplyCompressed, options), MessageFormatError);
}

TEST(RpcFormat, decodeBudget_refusesValuesBeforeTheyAreMade)
{
    // Strings count twice their bytes (the text they become), array elements 32.
    BinWriter w;
    // Each 100-byte string costs 200, so the two strings cost 400; the ten-element array costs
    // 320, for 720 in all.
    w.writeString(QString(100, u'a'));
    w.writeString(QString(100, u'b'));
    w.writeArrayBegin(10);
    w.writeRaw(QByteArray(10, '\0'));
    const QByteArray data = w.data();
    struct Row
    {
        qsizetype budget;
        int valuesRead;   // before the refusal; 3: all of them
    };
    // With -1 all three values are read. 720 is exactly enough. 719 fails at the array (400 + 320
    // needed). 399 fails at the second string (400 needed). 199 fails at the first (200 needed).
    const Row rows[] = { { -1, 3 }, { 720, 3 }, { 719, 2 }, { 399, 1 }, { 199, 0 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.budget);
        BinReader r(data);
        r.setDecodeBudget(row.budget);
        // Counts the values that were accepted before the refusal.
        int read = 0;
        try {
            EXPECT_EQ(r.readString().size(), 100);
            ++read;
            EXPECT_EQ(r.readString().size(), 100);
            ++read;
            EXPECT_EQ(r.readArrayBegin(0), 10);
            ++read;
        } catch (const MessageFormatError& e) {
            // The refusal must cite the budget, not some other format error.
            EXPECT_TRUE(e.message().contains(u"decoding budget"_s)) << e.what();
        }
        EXPECT_EQ(read, row.valuesRead);
    }

    // A message keeps what is left of its budget when it is moved; the names in
    // its header count too.
    MessageOptions options;
    // A budget as large as the whole message leaves room for every value of the body.
    options.decodeBudget = kLoginReply.size();
    IncomingMessage msg = IncomingMessage::decode(kLoginReply, options);
    const qsizetype left = msg.reader().decodeBudget();
    // Less than was given, because reading the header's names already spent part of it.
    EXPECT_LT(left, options.decodeBudget);
    IncomingMessage moved = std::move(msg);
    EXPECT_EQ(moved.reader().decodeBudget(), left);
}

// ---- The client's message object -----------------------------------------------------

class TestSendMsgFailure : public RemoteException
{
public:
    // Hands the fixed class name and the server text to RemoteException and keeps the extra
    // integer field.
    TestSendMsgFailure(const QString& message, qint32 errorId)
        : RemoteException(u"ESendMsgFailure"_s, message)
        , errorId(errorId)
    {
    }
    qint32 errorId;
};

TEST(RpcFormat, exceptionReply_raisesTheRegisteredClassOrTheGenericOne)
{
    // Starts empty, so the first reply can only raise the generic exception.
    ExceptionRegistry registry;
    BinMessage message(kClientId);
    message.setExceptionRegistry(&registry);

    try {
        message.readReply(kSendFailure, u"SendMsgs"_s);
        ADD_FAILURE() << "no exception";
    } catch (const UnregisteredServerException& e) {
        // The generic exception prefixes the server's text, and keeps the class and the raw text
        // apart.
        EXPECT_EQ(e.message(), u"An exception was raised on the server: Insufficient credit"_s);
        EXPECT_EQ(e.className(), u"ESendMsgFailure"_s);
        EXPECT_EQ(e.serverMessage(), u"Insufficient credit"_s);
    }

    // Registered in lower case, yet the reply's ESendMsgFailure finds it, so the lookup ignores
    // case.
    registry.registerException(u"esendmsgfailure"_s, [](const QString& text, BinReader& fields) {
        // The fields reader stands after the text, at the exception's own values; readInteger
        // yields 1001.
        return std::make_exception_ptr(TestSendMsgFailure(text, fields.readInteger()));
    });
    try {
        message.readReply(kSendFailure, u"SendMsgs"_s);
        ADD_FAILURE() << "no exception";
    } catch (const TestSendMsgFailure& e) {
        EXPECT_EQ(e.message(), u"Insufficient credit"_s);
        EXPECT_EQ(e.errorId, 1001);
    }
}

// Replies are read by position: a reply under another name than the operation's
// + "Response" is read all the same, and the mismatch is logged.
QStringList g_warnings;
// A plain function filling a global list, because qInstallMessageHandler takes a function pointer
// that cannot capture state.
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings.append(text);
}

TEST(RpcFormat, reply_underAnotherName_isReadAndTheMismatchLogged)
{
    BinMessage message(kClientId);
    g_warnings.clear();
    // The previous handler is kept so it can be restored before the assertions.
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    // The expected reply name is the operation plus Response; Login matches LoginResponse.
    EXPECT_NO_THROW(message.readReply(kLoginReply, u"Login"_s));
    // LOGIN matches as well, so the comparison ignores case; neither call logs anything.
    EXPECT_NO_THROW(message.readReply(kLoginReplyCompressed, u"LOGIN"_s));
    EXPECT_TRUE(g_warnings.isEmpty());

    // Logout expects LogoutResponse; the reply is still returned and readable by position.
    IncomingMessage other = message.readReply(kLoginReply, u"Logout"_s);
    EXPECT_TRUE(other.reader().readBoolean());
    EXPECT_EQ(other.reader().readInteger(), 250);
    // Restored before ASSERT_EQ, so an early return from a failed assertion does not leave the
    // handler installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].contains(u"\"LoginResponse\", not the expected \"LogoutResponse\""_s))
        << g_warnings[0].toStdString();
}

TEST(RpcFormat, clientIdentity_isDrawnOncePerMessageObject)
{
    // Each default-constructed BinMessage draws its own non-null client id.
    const BinMessage first;
    const BinMessage second;
    EXPECT_FALSE(first.clientId().isNull());
    EXPECT_NE(first.clientId(), second.clientId());
    const QByteArray a = first.createRequest(u"CVSMSLibrary"_s, u"LoginService"_s, u"Login"_s).finish();
    const QByteArray b = first.createRequest(u"CVSMSLibrary"_s, u"SessionService"_s, u"CurrentCredit"_s).finish();
    // The client id fills 16 bytes at offset 12, in the layout guidToWire writes, and both
    // requests of one object carry the same id.
    EXPECT_EQ(a.mid(12, 16), guidToWire(first.clientId()));
    EXPECT_EQ(b.mid(12, 16), guidToWire(first.clientId()));
}

TEST(RpcFormat, incomingMessage_keepsItsReadPositionWhenMoved)
{
    IncomingMessage msg = IncomingMessage::decode(kLoginReply);
    EXPECT_TRUE(msg.reader().readBoolean());
    // After the move the reader continues at the integer instead of starting over at the boolean.
    IncomingMessage moved = std::move(msg);
    EXPECT_EQ(moved.reader().readInteger(), 250);
}

} // namespace
