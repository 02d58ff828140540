/*
 * Runs a loopback SMPP server for tests. One acceptor thread listens and hands each accepted
 * descriptor to a detached session thread, which splits the byte stream into PDUs by their length
 * header and passes each PDU to handle. handle answers binds, enquire_link, unbind and submit_sm,
 * and records every submit; when a submit asks for a receipt, it queues a Receipt that a
 * receiver-bound session sends as deliver_sm once the receipt falls due. m_stateMutex and
 * m_stateChanged guard the quit, down, listening and session-count flags that the constructor,
 * destructor, takeDown and bringBack wait on. m_mutex guards the submits, receipts and message ids
 * that the query methods read.
 */
#include "tests/kannel/TestSmsc.h"

#include <QDateTime>
#include <QHostAddress>
#include <QMap>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::test {

namespace {

namespace cmd {
constexpr quint32 GenericNack = 0x80000000;
constexpr quint32 BindReceiver = 0x00000001;
constexpr quint32 BindTransmitter = 0x00000002;
constexpr quint32 SubmitSm = 0x00000004;
constexpr quint32 DeliverSm = 0x00000005;
constexpr quint32 Unbind = 0x00000006;
constexpr quint32 BindTransceiver = 0x00000009;
constexpr quint32 EnquireLink = 0x00000015;
// A response's command id is the request's id with this bit set; EnquireLink 0x00000015 gives
// 0x80000015.
constexpr quint32 Response = 0x80000000;
} // namespace cmd

// Values for the command_status header field of the answers.
constexpr quint32 kStatusOk = 0;
constexpr quint32 kInvalidCommand = 0x03;
constexpr quint32 kInvalidDestination = 0x0B;
constexpr quint32 kBindFailed = 0x0D;
// Tag of the message_payload TLV; when present, handle uses its value in place of the
// short_message octets.
constexpr quint16 kMessagePayloadTag = 0x0424;

// Reads four octets starting at at as a big-endian number. Callers only use it on data of at least
// 16 octets.
quint32 be32(const QByteArray& d, qsizetype at)
{
    return (quint32(quint8(d[at])) << 24) | (quint32(quint8(d[at + 1])) << 16)
        | (quint32(quint8(d[at + 2])) << 8) | quint32(quint8(d[at + 3]));
}

void put32(QByteArray& d, quint32 v)
{
    d.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// Builds a whole PDU: a 16-octet header (total length, command, status, sequence) and then the
// body. A 5-octet body gives a length field of 21.
QByteArray pdu(quint32 command, quint32 status, quint32 sequence, const QByteArray& body)
{
    QByteArray d;
    put32(d, quint32(16 + body.size()));
    put32(d, command);
    put32(d, status);
    put32(d, sequence);
    return d + body;
}

// Reads the body of a PDU field by field.
class Fields
{
public:
    explicit Fields(const QByteArray& body)
        : m_body(body)
    { }
    // Returns the octets up to the next NUL and steps past the NUL. If no NUL is left, it returns
    // empty and jumps to the end, so every later read finds nothing.
    QByteArray cString()
    {
        const qsizetype end = m_body.indexOf('\0', m_at);
        if (end < 0) {
            m_at = m_body.size();
            return {};
        }
        const QByteArray value = m_body.mid(m_at, end - m_at);
        m_at = end + 1;
        return value;
    }
    // Past the end this yields 0 without moving, so a short body parses as zeros.
    int octet() { return m_at < m_body.size() ? quint8(m_body[m_at++]) : 0; }
    // mid clips at the end of the body, but the position still moves by the full n.
    QByteArray octets(int n)
    {
        const QByteArray value = m_body.mid(m_at, n);
        m_at += n;
        return value;
    }
    // True once fewer than four octets remain, which is the size of a TLV tag plus its length. A
    // shorter tail is never read as a TLV.
    bool atEnd() const { return m_at + 4 > m_body.size(); }
    quint16 be16()
    {
        const quint16 v = quint16((quint8(m_body.at(m_at)) << 8) | quint8(m_body.at(m_at + 1)));
        m_at += 2;
        return v;
    }

private:
    // Holds a reference, so the body passed in must outlive this reader. In handle it is a local
    // that does.
    const QByteArray& m_body;
    qsizetype m_at = 0;
};

// Coding 8 is read as big-endian UCS-2: octets 0x00 0x41 become one QChar U+0041, and an odd
// trailing octet is dropped. Codings 0, 1 and any 0xF0–0xFF go to the GSM decoder; anything else
// is read as Latin-1.
QString decodeText(const QByteArray& data, int dataCoding)
{
    if (dataCoding == 8) {
        QString text;
        for (qsizetype i = 0; i + 1 < data.size(); i += 2)
            text.append(QChar(char16_t((quint8(data[i]) << 8) | quint8(data[i + 1]))));
        return text;
    }
    if (dataCoding == 0 || dataCoding == 1 || (dataCoding & 0xF0) == 0xF0)
        return TestSmsc::decodeGsm(data);
    return QString::fromLatin1(data);
}

// Hands the accepted connections over as descriptors, for threads of their own.
class DescriptorServer : public QTcpServer
{
public:
    // Filled by incomingConnection while waitForNewConnection runs; acceptLoop drains it and
    // clears it on each pass.
    std::vector<qintptr> pending;

protected:
    // Overriding this stops QTcpServer from creating a socket in the acceptor thread. The session
    // thread then wraps the descriptor in a QTcpSocket it creates and owns.
    void incomingConnection(qintptr descriptor) override { pending.push_back(descriptor); }
};

// Formats a time as ten UTC digits, year to minute, for the submit and done dates of a receipt.
QByteArray smppTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(u"yyMMddHHmm"_s).toLatin1();
}

} // namespace

// Each octet is one septet. An octet with its top bit set is masked, so 0xC1 indexes the same
// table entry as 0x41.
QString TestSmsc::decodeGsm(const QByteArray& septets)
{
    static const QString basic = u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\x1bÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
                                 u"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà"_s;
    static const QMap<int, QChar> extension { { 0x0A, u'\f' }, { 0x14, u'^' }, { 0x28, u'{' }, { 0x29, u'}' },
        { 0x2F, u'\\' }, { 0x3C, u'[' }, { 0x3D, u'~' }, { 0x3E, u']' }, { 0x40, u'|' },
        { 0x65, QChar(0x20AC) } };
    // The lookup below indexes the table by a 7-bit value, so it must have exactly 128 entries.
    Q_ASSERT(basic.size() == 128);
    QString text;
    for (qsizetype i = 0; i < septets.size(); ++i) {
        const int c = quint8(septets[i]) & 0x7F;
        // An escape followed by another octet selects from the extension table. An escape in the
        // last octet falls through to the basic table.
        if (c == 0x1B && i + 1 < septets.size()) {
            // An extension code missing from the map decodes as a space.
            text.append(extension.value(quint8(septets[++i]) & 0x7F, u' '));
            continue;
        }
        text.append(basic[c]);
    }
    return text;
}

// The acceptor starts before the wait, and the wait only ends once it is listening (or quitting).
// So port() already returns the bound port, not 0, when the constructor returns.
TestSmsc::TestSmsc(Options options)
    : m_options(std::move(options))
{
    m_port = m_options.port;
    m_acceptor = std::thread([this] { acceptLoop(); });
    std::unique_lock lock(m_stateMutex);
    m_stateChanged.wait(lock, [this] { return m_listening || m_quit; });
}

TestSmsc::~TestSmsc()
{
    {
        std::lock_guard lock(m_stateMutex);
        m_quit = true;
    }
    m_stateChanged.notify_all();
    m_acceptor.join();
    std::unique_lock lock(m_stateMutex);
    // Session threads are detached and still use this object. Waiting for the count to reach zero
    // keeps them off a destroyed object. Each session notices m_quit within about 20 ms.
    m_stateChanged.wait(lock, [this] { return m_sessions == 0; });
}

void TestSmsc::takeDown()
{
    std::unique_lock lock(m_stateMutex);
    m_down = true;
    m_stateChanged.notify_all();
    // Returns only after the acceptor has closed its server and every session has seen m_down and
    // ended, so the outage is complete.
    m_stateChanged.wait(lock, [this] { return !m_listening && m_sessions == 0; });
}

void TestSmsc::bringBack()
{
    std::unique_lock lock(m_stateMutex);
    m_down = false;
    m_stateChanged.notify_all();
    // Listening can take several 50 ms retries if the old port is not yet free again.
    m_stateChanged.wait(lock, [this] { return m_listening; });
}

void TestSmsc::acceptLoop()
{
    std::unique_ptr<DescriptorServer> server;
    for (;;) {
        bool quit = false;
        bool down = false;
        {
            // The flags are copied under the lock and acted on without it, so closing or listening
            // never holds m_stateMutex.
            std::lock_guard lock(m_stateMutex);
            quit = m_quit;
            down = m_down;
        }
        if (quit || down) {
            if (server) {
                server->close();
                server.reset();
                std::lock_guard lock(m_stateMutex);
                m_listening = false;
                m_stateChanged.notify_all();
            }
            if (quit)
                return;
            std::unique_lock lock(m_stateMutex);
            // Sleeps up to 20 ms, or less if bringBack or the destructor notifies, and then checks
            // the flags again.
            m_stateChanged.wait_for(lock, std::chrono::milliseconds(20));
            continue;
        }
        if (!server) {
            server = std::make_unique<DescriptorServer>();
            // A failed listen, for example on a port still in use, is retried every 50 ms.
            if (!server->listen(QHostAddress::LocalHost, m_port)) {
                server.reset();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            // With port 0 this records the port the system chose. Later listens after bringBack
            // then reuse that same port.
            m_port = server->serverPort();
            std::lock_guard lock(m_stateMutex);
            m_listening = true;
            m_stateChanged.notify_all();
        }
        server->waitForNewConnection(20);
        for (const qintptr descriptor : server->pending) {
            {
                std::lock_guard lock(m_stateMutex);
                // The count rises before the thread starts, so a takeDown or destructor wait that
                // begins now cannot miss the session.
                ++m_sessions;
            }
            std::thread([this, descriptor] {
                session(descriptor);
                std::lock_guard lock(m_stateMutex);
                --m_sessions;
                m_stateChanged.notify_all();
            }).detach();
        }
        server->pending.clear();
    }
}

void TestSmsc::session(qintptr descriptor)
{
    QTcpSocket socket;
    // If the descriptor cannot be adopted, the raw descriptor is closed here so it is not left
    // open.
    if (!socket.setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        return;
    }
    QByteArray buffer;
    bool bound = false;
    bool receiver = false;
    bool close = false;
    quint32 sequence = 1;
    while (!close) {
        {
            std::lock_guard lock(m_stateMutex);
            if (m_quit || m_down)
                break;
        }
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
        // The 20 ms wait bounds each pass, so the quit and down flags and due receipts are checked
        // at least that often.
        if (socket.waitForReadyRead(20) || socket.bytesAvailable() > 0)
            buffer += socket.readAll();
        while (buffer.size() >= 16) {
            const quint32 length = be32(buffer, 0);
            // A length below the header size or above 100000 cannot be framed, so the session
            // ends.
            if (length < 16 || length > 100000) {
                close = true;
                break;
            }
            // Only part of this PDU has arrived; the rest is awaited on a later pass.
            if (buffer.size() < qsizetype(length))
                break;
            const QByteArray one = buffer.left(length);
            buffer.remove(0, length);
            // handle may set close (on unbind). The inner loop still finishes the PDUs already
            // buffered, and the outer loop then stops.
            const QByteArray answer = handle(one, bound, receiver, close);
            if (!answer.isEmpty())
                socket.write(answer);
        }
        // Only receiver and transceiver binds get receipts. Due receipts are taken from the shared
        // list, so each one goes to the first such session that polls after it falls due.
        if (bound && receiver) {
            QList<Receipt> due;
            {
                QMutexLocker lock(&m_mutex);
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                for (qsizetype i = 0; i < m_receipts.size();) {
                    if (m_receipts[i].dueMs <= now)
                        due.append(m_receipts.takeAt(i));
                    else
                        ++i;
                }
            }
            // Builds a deliver_sm from the receipt: source and destination each with TON and NPI
            // 1, esm_class marking a receipt, then the receipt text as short_message.
            for (const Receipt& r : due) {
                QByteArray body;
                body.append('\0'); // service_type
                body.append(char(1)).append(char(1)).append(r.from.toLatin1()).append('\0');
                body.append(char(1)).append(char(1)).append(r.to.toLatin1()).append('\0');
                body.append(char(0x04)); // esm_class: delivery receipt
                body.append(char(0)).append(char(0)); // protocol_id, priority_flag
                body.append('\0').append('\0'); // schedule_delivery_time, validity_period
                body.append(char(0)).append(char(0)).append(char(0)).append(
                    char(0)); // registered.. sm_default_msg_id
                // short_message carries its length in one octet, so the receipt text must fit in
                // 255 octets.
                body.append(char(r.text.size())).append(r.text);
                // The session's own sequence starts at 1 and is pre-incremented, so the first
                // deliver_sm carries sequence 2.
                socket.write(pdu(cmd::DeliverSm, kStatusOk, ++sequence, body));
                ++m_receiptsSent;
            }
        }
        socket.flush();
    }
    // Only a session that has bound lowers the bound count, matching the single increment on its
    // first bind.
    if (bound)
        --m_bound;
    socket.waitForBytesWritten(200);
    socket.abort();
}

// Reads the command and sequence from the header and returns the answer to send. An empty answer
// means nothing is sent. The flags belong to the calling session.
QByteArray TestSmsc::handle(const QByteArray& one, bool& bound, bool& receiver, bool& close)
{
    const quint32 command = be32(one, 4);
    const quint32 sequence = be32(one, 12);
    const QByteArray body = one.mid(16);
    Fields f(body);
    switch (command) {
    case cmd::BindReceiver:
    case cmd::BindTransmitter:
    case cmd::BindTransceiver: {
        const QString systemId = QString::fromLatin1(f.cString());
        const QString password = QString::fromLatin1(f.cString());
        if (systemId != m_options.systemId || password != m_options.password)
            return pdu(command | cmd::Response, kBindFailed, sequence, "cvsms-test-smsc\0"_ba);
        // Rebinding on the same session does not count it twice.
        if (!bound)
            ++m_bound;
        bound = true;
        // Transceiver binds count as receivers, so they also get receipts.
        receiver = command != cmd::BindTransmitter;
        return pdu(command | cmd::Response, kStatusOk, sequence, QByteArray("cvsms-test-smsc", 16));
    }
    case cmd::EnquireLink:
        return pdu(cmd::EnquireLink | cmd::Response, kStatusOk, sequence, {});
    case cmd::Unbind:
        close = true;
        return pdu(cmd::Unbind | cmd::Response, kStatusOk, sequence, {});
    case cmd::SubmitSm: {
        // A submit before any bind is answered with an invalid-command status and is not recorded.
        if (!bound)
            return pdu(cmd::SubmitSm | cmd::Response, kInvalidCommand, sequence, {});
        Submit s;
        f.cString(); // service_type
        f.octet();
        f.octet();
        s.source = QString::fromLatin1(f.cString());
        f.octet();
        f.octet();
        s.destination = QString::fromLatin1(f.cString());
        s.esmClass = f.octet();
        f.octet(); // protocol_id
        f.octet(); // priority_flag
        f.cString(); // schedule_delivery_time
        f.cString(); // validity_period
        s.registeredDelivery = f.octet();
        f.octet(); // replace_if_present_flag
        s.dataCoding = f.octet();
        f.octet(); // sm_default_msg_id
        // The short_message length octet comes first, then that many octets.
        QByteArray data = f.octets(f.octet());
        // Optional TLVs follow. Each is a 16-bit tag, a 16-bit length and a value, and a
        // message_payload value replaces the data read above.
        while (!f.atEnd()) {
            const quint16 tag = f.be16();
            const quint16 length = f.be16();
            const QByteArray value = f.octets(length);
            if (tag == kMessagePayloadTag)
                data = value;
        }
        // With the UDH-indicator bit set, the first octet gives the header length. For data 05 00
        // 03 2A 02 01 followed by text, the header is 00 03 2A 02 01, giving reference 42, parts
        // 2, part 1, and the text starts after it.
        if ((s.esmClass & 0x40) && !data.isEmpty()) {
            const int udhLength = quint8(data[0]);
            const QByteArray udh = data.mid(1, udhLength);
            data = data.mid(1 + udhLength);
            if (udh.size() >= 5 && udh[0] == 0x00) {
                s.reference = quint8(udh[2]);
                s.parts = quint8(udh[3]);
                s.part = quint8(udh[4]);
            } else if (udh.size() >= 6 && udh[0] == 0x08) {
                s.reference = (quint8(udh[2]) << 8) | quint8(udh[3]);
                s.parts = quint8(udh[4]);
                s.part = quint8(udh[5]);
            }
        }
        s.text = decodeText(data, s.dataCoding);
        // A destination ending in 99 is recorded but refused. It gets no message id and no
        // receipt.
        s.refused = s.destination.endsWith(u"99"_s);
        QMutexLocker lock(&m_mutex);
        m_submits.append(s);
        if (s.refused)
            return pdu(cmd::SubmitSm | cmd::Response, kInvalidDestination, sequence, {});
        // Ids start at 1001 and rise for each accepted submit. Refused submits take none.
        const QByteArray id = QByteArray::number(++m_nextId);
        // Either of the two low registered_delivery bits asks for a receipt.
        if (s.registeredDelivery & 0x03) {
            const char* stat = s.destination.endsWith(u"98"_s) ? "UNDELIV"
                : s.destination.endsWith(u"97"_s)              ? "EXPIRED"
                                                               : "DELIVRD";
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            const bool delivered = qstrcmp(stat, "DELIVRD") == 0;
            const QByteArray text = "id:" + id + " sub:001 dlvrd:" + (delivered ? "001" : "000")
                + " submit date:" + smppTime(now) + " done date:" + smppTime(now) + " stat:" + stat
                + " err:" + (delivered ? "000" : "001") + " text:";
            // The receipt's from is the message's destination and its to is the message's source,
            // due after the configured delay.
            m_receipts.append(Receipt { now + m_options.receiptDelayMs, s.destination, s.source, text });
        }
        return pdu(cmd::SubmitSm | cmd::Response, kStatusOk, sequence, id + '\0');
    }
    default:
        // Answers to our own deliver_sm have the response bit set and need no reply. Any other
        // unknown command gets a generic_nack.
        if (command & cmd::Response)
            return {}; // deliver_sm_resp and the like
        return pdu(cmd::GenericNack, kInvalidCommand, sequence, {});
    }
}

QList<TestSmsc::Submit> TestSmsc::submits() const
{
    QMutexLocker lock(&m_mutex);
    return m_submits;
}

// Counts each accepted submit, so every part of a long message adds one.
int TestSmsc::acceptedCount() const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Submit& s : m_submits)
        n += s.refused ? 0 : 1;
    return n;
}

QStringList TestSmsc::textsTo(const QString& number) const
{
    QMutexLocker lock(&m_mutex);
    QStringList texts;
    QMap<int, QMap<int, QString>> parts; // reference -> part -> text
    QMap<int, int> counts;
    for (const Submit& s : m_submits) {
        if (s.refused || s.destination != number)
            continue;
        // Submits without a UDH, or with one part, count as whole texts and are listed first, in
        // arrival order.
        if (s.parts <= 1) {
            texts.append(s.text);
            continue;
        }
        // Later parts with the same reference and position replace earlier ones.
        parts[s.reference][s.part] = s.text;
        counts[s.reference] = s.parts;
    }
    // Long messages follow the single ones, ordered by reference. The QMap orders each message's
    // pieces by part number, whatever order they arrived in.
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        QString whole;
        for (const QString& piece : it.value())
            whole += piece;
        texts.append(whole);
    }
    return texts;
}

} // namespace corvane::test
