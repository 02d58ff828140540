#pragma once
// Delivery through Kannel: each due message is handed to smsbox's sendsms
// service, and Kannel's delivery reports, fetched by Kannel from the callback
// path of this service, move the message through the client's statuses.
//
// Hand-off. A message is claimed (a durable record that its hand-off starts)
// before sendsms is called, and the answer decides what follows:
//   2xx                       taken; the delivery reports move it on
//   no connection, or 503     never taken: tried again later, with a growing wait
//   any other 4xx             refused for good: 9 "Routing error"
//   anything else             unknown whether taken: left for an operator
// A hand-off the service never saw answered (it stopped in between) is left for
// an operator too (the admin command list-uncertain), never sent again blindly.
//
// Delivery reports arrive as GET <callback path>?m=<message>&t=<token>&type=<bits>
// &reply=<receipt text>. The token is an HMAC of the message identity under the
// service's secret, so only the address the service gave Kannel is accepted.
#include "server/Dispatcher.h"
#include "server/KannelSettings.h"
#include "server/Store.h"

#include <QByteArray>
#include <QStringView>
#include <QUrl>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace corvane::server {

class Clock;

namespace kannel {

// Kannel's delivery-report type bits.
namespace report {
constexpr int DeliveredToPhone = 1;
constexpr int NotDeliveredToPhone = 2;
constexpr int QueuedOnSmsc = 4;
constexpr int DeliveredToSmsc = 8;
constexpr int NotDeliveredToSmsc = 16;
constexpr int Expired = 32;
constexpr int All = 31; // the mask asked for with every message
} // namespace report

// The client status a report stands for (tested bit by bit: several may be
// set); 0 when it stands for none. reply is the receipt text, when any.
qint32 statusForReport(int type, QStringView reply);
// The status a message in current moves to on a report of reported; nullopt
// when it stays. Statuses 4, 7, 9 and 10 are final, and 4 never goes back to 3.
std::optional<qint32> nextStatus(qint32 current, qint32 reported);
// True when every character is in the GSM 7-bit default alphabet or its
// extension table, so that the text needs no UCS-2.
bool fitsGsm7(QStringView text);

} // namespace kannel

class KannelGateway
{
public:
    KannelGateway(Store& store, const Clock& clock, KannelSettings settings);
    ~KannelGateway(); // stops
    KannelGateway(const KannelGateway&) = delete;
    KannelGateway& operator=(const KannelGateway&) = delete;

    // Marks the hand-offs an earlier run left unanswered as uncertain, then
    // starts the hand-off workers.
    void start();
    // Stops taking new hand-offs and waits for the calls under way.
    void stop();
    // Tells the workers that messages may be due (after an accepted batch).
    void wake();
    // The address Kannel fetches reports at; set before start().
    void setCallbackUrl(const QUrl& url) { m_settings.callbackUrl = url; }

    // Answers a delivery report (the request target of a GET on the callback path).
    DispatchResult handleCallback(const QByteArray& target);

    // The token of a message's delivery-report address.
    QByteArray token(qint64 rowId) const;
    // The delivery-report address given to Kannel for a message, with Kannel's
    // escapes for the report type and the receipt text.
    QString reportUrl(qint64 rowId) const;
    // The query string of the sendsms call of a hand-off.
    QByteArray sendsmsQuery(const HandOff& handOff) const;

    const KannelSettings& settings() const { return m_settings; }

private:
    struct Answer
    {
        HandOffOutcome outcome = HandOffOutcome::Uncertain;
        QString note;
    };
    void workerLoop();
    std::optional<HandOff> nextHandOff();
    Answer call(void* curl, const HandOff& handOff);
    qint64 retryDelayMs(qint32 attempt) const;

    Store& m_store;
    const Clock& m_clock;
    KannelSettings m_settings;
    QByteArray m_key;

    // One claim at a time; each claims a batch of hand-offs for the workers, so
    // that one write to disk covers several calls.
    std::mutex m_claimMutex;
    std::mutex m_mutex;
    std::deque<HandOff> m_claimed; // claimed, not yet taken by a worker
    std::condition_variable m_wake;
    quint64 m_wakeCount = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace corvane::server
