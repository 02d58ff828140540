#pragma once
// A small SMS centre for tests: an SMPP 3.4 server on a loopback port that
// takes binds (transmitter, receiver, transceiver), answers submit_sm,
// enquire_link and unbind, and sends a delivery receipt (deliver_sm) for each
// accepted message after a delay. The last two digits of the number decide
// the fate, as with the service's gateway simulator:
//   99  refused at submit (invalid destination)
//   98  taken, then reported undelivered   (stat:UNDELIV)
//   97  taken, then reported expired       (stat:EXPIRED)
//   any other: taken, then reported delivered (stat:DELIVRD)
// It can be taken down (every session closed, nobody listening) and brought
// back on the same port, to play an outage.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::test {

class TestSmsc
{
public:
    struct Options
    {
        quint16 port = 0; // 0: a free port
        int receiptDelayMs = 100;
        QString systemId = QStringLiteral("cvsms");
        QString password = QStringLiteral("smpp-pw");
    };

    // One submit_sm as the SMSC saw it.
    struct Submit
    {
        QString source;
        QString destination;
        int dataCoding = 0;
        int esmClass = 0;
        int registeredDelivery = 0;
        // Concatenation: reference, parts and position from the UDH (0 when none).
        int reference = 0;
        int parts = 0;
        int part = 0;
        QString text; // this part's text, decoded (GSM 7-bit or UCS-2)
        bool refused = false;
    };

    explicit TestSmsc(Options options);
    ~TestSmsc();
    TestSmsc(const TestSmsc&) = delete;
    TestSmsc& operator=(const TestSmsc&) = delete;

    quint16 port() const { return m_port; }
    const Options& options() const { return m_options; }

    // Takes the SMSC down: closes every session and stops listening.
    void takeDown();
    // Listens again on the same port.
    void bringBack();

    QList<Submit> submits() const;
    // The texts that reached a number, with the parts of each long message put
    // together (refused submits left out).
    QStringList textsTo(const QString& number) const;
    // Accepted submits (each part counts).
    int acceptedCount() const;
    int receiptsSent() const { return m_receiptsSent; }
    int boundSessions() const { return m_bound; }

    // Decodes GSM 03.38 septets, one per octet, with the extension table.
    static QString decodeGsm(const QByteArray& septets);

private:
    struct Receipt
    {
        qint64 dueMs = 0;
        QString from; // the recipient of the message
        QString to; // its sender
        QByteArray text;
    };
    void acceptLoop();
    void session(qintptr descriptor);
    QByteArray handle(const QByteArray& pdu, bool& bound, bool& receiver, bool& close);

    Options m_options;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QList<Submit> m_submits;
    QList<Receipt> m_receipts;
    quint64 m_nextId = 1000;
    std::atomic<int> m_receiptsSent = 0;
    std::atomic<int> m_bound = 0;

    std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    bool m_quit = false;
    bool m_down = false;
    bool m_listening = false;
    int m_sessions = 0;
    std::thread m_acceptor;
};

} // namespace corvane::test
