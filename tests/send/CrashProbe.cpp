// A client that sends one batch through the batch builder and its log, the
// way the main window does, and kills itself at a chosen step. The crash
// tests run it against the reference service and then compare what the
// service stored with what the log holds on disk.
//
//   send_crash_probe <program folder> <service URL> <user> <password> <step>
//
// Steps: after-add (messages logged, nothing sent), before-call (the log made
// durable, the service not yet asked), after-call (the service took the batch,
// the delivery time not yet written), before-told (everything written, the
// user about to be told), none (runs to its normal end), after-status-call
// (settling as "recover" does, killed once the service answered its call for
// the status changes, before they are written).
//
// The step "recover" sends nothing new: it logs in and settles what earlier
// runs left unfinished, as the client does after its login, and prints
// "sent N not-sent M unknown K".
//
// The step "loop" is the client at work until it is killed from outside at a
// moment of the test's choosing: it settles what earlier runs left, as
// "recover" does, then sends batches of one to three messages one after the
// other (every other one with its records written together, the other ones
// record by record), and after every third batch collects the status changes
// into the log, as the sent-messages view does.
#include "client/send/LogDurability.h"
#include "client/send/SendRecovery.h"
#include "client/send/TextMsgList.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "client/store/CVSMSDM.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUrl>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

QString g_step;

void killHere(const char* step)
{
    if (g_step == QLatin1String(step)) {
        QTextStream(stdout) << "killed at " << step << Qt::endl;
        std::raise(SIGKILL);
    }
}

class KillingSession : public ISessionService
{
public:
    explicit KillingSession(std::shared_ptr<ISessionService> real)
        : m_real(std::move(real))
    {
    }
    std::unique_ptr<TStatusUpdateArray> CheckForStatusUpdates() override
    {
        std::unique_ptr<TStatusUpdateArray> updates = m_real->CheckForStatusUpdates();
        killHere("after-status-call");
        return updates;
    }
    qint32 SendMsgs(const TMsgBatch* batch, QString& serverMsg) override
    {
        killHere("before-call");
        const qint32 credit = m_real->SendMsgs(batch, serverMsg);
        killHere("after-call");
        return credit;
    }
    qint32 CurrentCredit() override { return m_real->CurrentCredit(); }
    bool NewVersionAvailable(const QString& name, const TVersionNumber* version) override
    {
        return m_real->NewVersionAvailable(name, version);
    }

private:
    std::shared_ptr<ISessionService> m_real;
};

void applyStatusUpdates(TDM& dm)
{
    const std::unique_ptr<TStatusUpdateArray> updates = dm.GetSessionService()->CheckForStatusUpdates();
    corvane::dataset::Cursor* log = dm.cdsSentMessage();
    const int status = log->fieldByName(u"MsgStatus"_s).index();
    for (int i = 0; updates && i < updates->Count(); ++i) {
        if (log->findKey({ updates->Items(i)->ID })) {
            log->field(status).setAsString(updates->Items(i)->Status.left(3));
            log->post();
        }
    }
    corvane::send::MakeLogDurable(dm);
}

int sendUntilKilled(TDM& dm, corvane::send::TSendRecovery& recovery)
{
    const corvane::send::TSendRecovery::Outcome settled = recovery.Resolve(*dm.GetSessionService(), true);
    QTextStream(stdout) << "settled: sent " << settled.sent << " not-sent " << settled.notSent << " unknown "
                        << settled.unknown << Qt::endl;
    QRandomGenerator random(quint32(QCoreApplication::applicationPid()));
    for (int batch = 1;; ++batch) {
        TTextMsgList list(
            TTextMsgList::StoreGetter([&dm] { return dm.cdsSentMessage(); }), u""_s, 160, u"Probe"_s, false);
        list.SessionProxy = dm.GetSessionService();
        list.MakeDurable = [&dm] { corvane::send::MakeLogDurable(dm); };
        list.Recovery = &recovery;
        // Every other batch writes its records together, as the main window's dispatch does.
        if (batch % 2 == 0)
            list.HoldLog();
        const int count = 1 + int(random.bounded(3));
        for (int i = 0; i < count; ++i)
            list.AddMsg(u"44"_s, u"0770090%1"_s.arg(1000 + random.bounded(9000)), u"Batch %1"_s.arg(batch));
        try {
            list.Send(QDateTime::currentDateTimeUtc());
        } catch (const corvane::Exception&) {
            // Not confirmed or refused: the log says which; settled later.
        }
        if (batch % 3 == 0)
            applyStatusUpdates(dm);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        QTextStream(stderr) << "usage: send_crash_probe DIR URL USER PASSWORD STEP" << Qt::endl;
        return 2;
    }
    g_step = args[5];
    CVSMSLibraryRegistration registration;
    try {
        TDM dm(args[1]);
        dm.DataModuleCreate();
        dm.SetServiceEndpoint(QUrl(args[2]));
        qint32 credit = 0;
        bool demo = false;
        QString serverMsg;
        if (!dm.RORemoteServiceLogin().asLoginService()->Login(args[3], args[4], credit, demo, serverMsg)) {
            QTextStream(stderr) << "login refused" << Qt::endl;
            return 1;
        }
        corvane::send::TSendRecovery recovery(dm.ProgramDir() + u"SentMessage.dispatch"_s,
            [&dm] { return dm.cdsSentMessage(); }, [&dm] { corvane::send::MakeLogDurable(dm); });
        if (g_step == QLatin1String("loop"))
            return sendUntilKilled(dm, recovery);
        if (g_step == QLatin1String("recover") || g_step == QLatin1String("after-status-call")) {
            KillingSession session(dm.GetSessionService());
            const corvane::send::TSendRecovery::Outcome outcome = recovery.Resolve(session, true);
            QTextStream(stdout) << "sent " << outcome.sent << " not-sent " << outcome.notSent << " unknown "
                                << outcome.unknown << Qt::endl;
            return outcome.error.isEmpty() ? 0 : 1;
        }
        TTextMsgList list(
            TTextMsgList::StoreGetter([&dm] { return dm.cdsSentMessage(); }), u""_s, 160, u"Probe"_s, false);
        list.SessionProxy = std::make_shared<KillingSession>(dm.GetSessionService());
        list.MakeDurable = [&dm] { corvane::send::MakeLogDurable(dm); };
        list.Recovery = &recovery;
        // The records are written together, before the batch goes out, as the main window's dispatch does.
        list.HoldLog();
        list.AddMsg(u"44"_s, u"07700900001"_s, u"First"_s);
        list.AddMsg(u"44"_s, u"07700900002"_s, u"Second"_s);
        killHere("after-add");
        list.Send(QDateTime::currentDateTimeUtc());
        killHere("before-told");
        QTextStream(stdout) << "Message(s) successfully dispatched." << Qt::endl;
    } catch (const corvane::Exception& e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
