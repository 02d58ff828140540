#pragma once
// The client's own proxies and HTTP channel, as the desktop program uses them,
// for tests that drive the reference service from the client's side.
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "platform/rpc/HttpChannel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>

namespace corvane::test {

class ProxyClient
{
public:
    explicit ProxyClient(const QUrl& url)
    {
        corvane::rpc::HttpChannelSettings settings;
        settings.targetUrl = url;
        settings.connectTimeoutMs = 10000;
        settings.receiveTimeoutMs = 20000;
        channel.setSettings(settings);
        login = TRORemoteService(QStringLiteral("LoginService"), &message, &channel);
        session = CoSessionService::Create(message, channel);
    }

    // Signs up and logs in; the new account has the service's starting credit.
    bool signUpAndLogIn(const QString& user, const QString& password = QStringLiteral("pw"))
    {
        QString serverMsg;
        QString errMsg;
        if (!login.asLoginService()->RegisterNewUser(QStringLiteral("Zoe"), QStringLiteral("Lee"), user,
                password, QStringLiteral("z@example.org"), QStringLiteral("0771"), serverMsg, errMsg))
            return false;
        qint32 credit = 0;
        bool demo = false;
        return login.asLoginService()->Login(user, password, credit, demo, serverMsg);
    }

    // Sends one batch; returns the credit left.
    qint32 send(const QList<std::pair<qint32, QString>>& idAndNumber, const QString& text,
        const QDateTime& delivTime = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addYears(30),
        const QString& from = QStringLiteral("Zoe"))
    {
        TMsgBatch batch;
        batch.From = from;
        batch.DelivTime = delivTime;
        for (const auto& [id, number] : idAndNumber) {
            TMsg& m = batch.MsgArray().Add();
            m.ID = id;
            m.TelNo = number;
            m.TextMsg = text;
        }
        QString serverMsg;
        return session->SendMsgs(&batch, serverMsg);
    }

    // The status changes answered by one CheckForStatusUpdates, as (ID, "00n").
    QList<std::pair<qint32, QString>> statuses()
    {
        const std::unique_ptr<TStatusUpdateArray> updates = session->CheckForStatusUpdates();
        QList<std::pair<qint32, QString>> result;
        for (int i = 0; i < updates->Count(); ++i)
            result.append({ updates->Items(i)->ID, updates->Items(i)->Status });
        return result;
    }

    corvane::rpc::BinMessage message;
    corvane::rpc::HttpChannel channel;
    TRORemoteService login;
    std::shared_ptr<ISessionService> session;
};

// Collects every status change per message ID while polling, the way the
// client's sent-messages view gathers them.
class StatusLog
{
public:
    explicit StatusLog(ProxyClient& client)
        : m_client(client)
    { }

    void poll()
    {
        for (const auto& [id, status] : m_client.statuses())
            m_history[id].append(status);
    }
    QStringList of(qint32 id) const { return m_history.value(id); }
    QString last(qint32 id) const { return m_history.value(id).value(m_history.value(id).size() - 1); }

    // Polls until every given message has reached its final status (or the time is up).
    bool waitForFinal(const QList<qint32>& ids, int timeoutMs)
    {
        static const QStringList finals { QStringLiteral("004"), QStringLiteral("007"), QStringLiteral("009"),
            QStringLiteral("010") };
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            poll();
            bool all = true;
            for (qint32 id : ids)
                all = all && finals.contains(last(id));
            if (all)
                return true;
            if (timer.elapsed() > timeoutMs)
                return false;
            QThread::msleep(50);
        }
    }

private:
    ProxyClient& m_client;
    QHash<qint32, QStringList> m_history;
};

// Waits until the condition holds or the time is up; returns the condition.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return condition();
        QThread::msleep(10);
    }
    return true;
}

} // namespace corvane::test
