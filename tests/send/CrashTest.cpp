// The sent-message log survives a kill at any step of a send: every message
// the service stored (and may charge for) is in the log file on disk, and
// once the user could be told of the outcome, the outcome is on disk too.
#include "client/service/RORemoteService.h"
#include "client/store/CVSMSDM.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "tests/common/TestSupport.h"
#include "tests/compose/QtPrinters.h"
#include "tests/send/SendTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const CVSMSLibraryRegistration registration;

QString probePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"send_crash_probe"_s);
}

// Runs the crash probe on the fixture's folder and service as anna; returns
// what it printed.
QString runProbe(const corvane::test::ShellFixture& fx, const QString& step)
{
    QProcess process;
    process.setProgram(probePath());
    process.setArguments({ fx.programDir(), fx.serviceUrl(), u"anna"_s, u"correct horse"_s, step });
    process.start();
    EXPECT_TRUE(process.waitForFinished(60000)) << qPrintable(step);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

struct Step
{
    const char* name;
    bool serviceHasBatch; // the service stored the batch before the kill
    bool outcomeOnDisk; // the delivery time is on disk
};

TEST(SendCrashTest, TheLogHoldsEveryChargedMessageAfterAKillAtAnyStep)
{
    const QString probe = probePath();
    ASSERT_TRUE(QFileInfo::exists(probe)) << qPrintable(probe);
    const Step steps[] = {
        { "after-add", false, false },
        { "before-call", false, false },
        { "after-call", true, false },
        { "before-told", true, true },
        { "none", true, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        corvane::test::ShellFixture fx;
        fx.startService();
        fx.createAccount(u"anna"_s, u"correct horse"_s);

        QProcess process;
        process.setProgram(probe);
        process.setArguments(
            { fx.programDir(), fx.serviceUrl(), u"anna"_s, u"correct horse"_s, QString::fromLatin1(step.name) });
        process.start();
        ASSERT_TRUE(process.waitForFinished(60000));
        const bool killed = QLatin1String(step.name) != QLatin1String("none");
        EXPECT_EQ(process.exitStatus(), killed ? QProcess::CrashExit : QProcess::NormalExit)
            << process.readAllStandardError().toStdString();

        const QList<corvane::test::ServiceMessage> stored = corvane::test::serviceMessages(fx.serviceDatabasePath());
        const QList<corvane::test::LogRecord> log = corvane::test::logOnDisk(fx.programDir());
        ASSERT_EQ(stored.size(), step.serviceHasBatch ? 2 : 0);
        // Every stored message has its record, by identity, with its text.
        for (const corvane::test::ServiceMessage& m : stored) {
            const auto record = std::find_if(
                log.begin(), log.end(), [&m](const corvane::test::LogRecord& r) { return r.id == m.clientMsgId; });
            ASSERT_NE(record, log.end()) << m.clientMsgId;
            EXPECT_EQ(record->msg, m.body);
            EXPECT_EQ(record->rNumber, m.telNo);
            EXPECT_EQ(record->dtSent.isValid(), step.outcomeOnDisk);
            EXPECT_TRUE(record->msgStatus.isEmpty());
        }
        if (QLatin1String(step.name) == QLatin1String("before-call")) {
            // Durable before the service could charge: both records, not yet sent.
            EXPECT_EQ(log.size(), 2);
        }
    }
}

// Sends killed at random steps, then one start that settles them: every
// message the service stored has its delivery time, every other one is marked
// not sent, nothing stays open, and the settling sent nothing new.
TEST(SendCrashTest, AStartAfterKillsSettlesEveryUnfinishedSendWithoutSendingAgain)
{
    const QString probe = probePath();
    ASSERT_TRUE(QFileInfo::exists(probe)) << qPrintable(probe);
    corvane::test::ShellFixture fx;
    fx.startService();
    fx.createAccount(u"anna"_s, u"correct horse"_s);
    const auto run = [&fx](const QString& step) { return runProbe(fx, step); };
    // Every step at least once, then a seeded random order of more.
    QStringList steps { u"after-add"_s, u"before-call"_s, u"after-call"_s, u"before-told"_s, u"none"_s };
    QRandomGenerator random(20261217);
    for (int i = 0; i < 7; ++i)
        steps.append(steps[int(random.bounded(5))]);
    for (const QString& step : steps)
        run(step);

    const QList<corvane::test::ServiceMessage> storedBefore = corvane::test::serviceMessages(fx.serviceDatabasePath());
    const QString told = run(u"recover"_s);
    const QList<corvane::test::ServiceMessage> stored = corvane::test::serviceMessages(fx.serviceDatabasePath());
    EXPECT_EQ(stored.size(), storedBefore.size()); // the settling sent nothing
    QSet<int> storedIds;
    for (const corvane::test::ServiceMessage& m : stored)
        storedIds.insert(m.clientMsgId);

    const QList<corvane::test::LogRecord> log = corvane::test::logOnDisk(fx.programDir());
    // A kill right after the messages were logged, before the event loop
    // ran, takes them with it: they were never on disk, nor sent.
    ASSERT_EQ(log.size(), 2 * (steps.size() - steps.count(u"after-add"_s)));
    int notSent = 0;
    for (const corvane::test::LogRecord& r : log) {
        SCOPED_TRACE(r.id);
        if (storedIds.contains(r.id)) {
            EXPECT_TRUE(r.dtSent.isValid());
            EXPECT_NE(r.msgStatus, u"999"_s);
        } else {
            EXPECT_FALSE(r.dtSent.isValid());
            EXPECT_EQ(r.msgStatus, u"999"_s);
            ++notSent;
        }
    }
    EXPECT_EQ(QFileInfo::exists(QDir(fx.programDir()).filePath(u"SentMessage.dispatch"_s)), false);
    // The service's charge matches what it stored once.
    EXPECT_TRUE(told.contains(u" not-sent %1 unknown 0"_s.arg(notSent))) << qPrintable(told);

    // A second start finds nothing left to settle.
    EXPECT_EQ(run(u"recover"_s), u"sent 0 not-sent 0 unknown 0"_s);
}

// A start that settles an unfinished send is killed once the service has
// answered it the status changes, before it wrote them: the next start still
// finds the messages the service stored, and marks none of them not sent.
TEST(SendCrashTest, ASettlingKilledAfterTheServiceAnsweredItsStatusCall_theNextStartStillFindsTheStoredMessages)
{
    const QString probe = probePath();
    ASSERT_TRUE(QFileInfo::exists(probe)) << qPrintable(probe);
    corvane::test::ShellFixture fx;
    fx.startService();
    fx.createAccount(u"anna"_s, u"correct horse"_s);
    const auto run = [&fx](const QString& step) { return runProbe(fx, step); };
    run(u"after-call"_s);
    ASSERT_EQ(corvane::test::serviceMessages(fx.serviceDatabasePath()).size(), 2);
    EXPECT_TRUE(run(u"after-status-call"_s).startsWith(u"killed"_s));
    EXPECT_EQ(run(u"recover"_s), u"sent 2 not-sent 0 unknown 0"_s);
    for (const corvane::test::LogRecord& r : corvane::test::logOnDisk(fx.programDir())) {
        EXPECT_TRUE(r.dtSent.isValid()) << r.id;
        EXPECT_NE(r.msgStatus, u"999"_s) << r.id;
    }
}

// The client killed at random moments while it sends, each start settling
// what the one before left: after the last start every message the service
// stored is in the log on disk with its delivery time, every other record is
// marked not sent, none is left open, and nothing was stored or charged twice.
// CORVANE_SEND_KILLS=N runs N kills by hand (CORVANE_KILL_SEED repeats a run)
// and prints the figures.
TEST(SendCrashTest, KilledAtRandomMomentsWhileSending_theLogHoldsEverythingTheServiceStored)
{
    const QString probe = probePath();
    ASSERT_TRUE(QFileInfo::exists(probe)) << qPrintable(probe);
    constexpr qint32 kCredit = 1000000;
    const int kills = corvane::test::countFromEnvironment("CORVANE_SEND_KILLS", 6);
    const quint32 seed = corvane::test::seedFromEnvironment("CORVANE_KILL_SEED");
    SCOPED_TRACE(u"CORVANE_KILL_SEED=%1"_s.arg(seed).toStdString());
    QRandomGenerator random(seed);

    corvane::test::ShellFixture fx;
    corvane::server::ServiceSettings settings;
    settings.startingCredit = kCredit;
    fx.startService(settings);
    fx.createAccount(u"anna"_s, u"correct horse"_s);
    const QStringList arguments { fx.programDir(), fx.serviceUrl(), u"anna"_s, u"correct horse"_s };

    int killedWhileRunning = 0;
    int settledSent = 0;
    int settledNotSent = 0;
    int settledUnknown = 0;
    for (int k = 0; k < kills; ++k) {
        QProcess process;
        process.setProgram(probe);
        process.setArguments(arguments + QStringList { u"loop"_s });
        process.start();
        ASSERT_TRUE(process.waitForStarted(30000));
        // The start (reading the log, logging in, settling) takes a few
        // hundred milliseconds: kills land in it as well as in the sends.
        QThread::msleep(50 + random.bounded(1500));
        killedWhileRunning += process.state() == QProcess::Running;
        ::kill(pid_t(process.processId()), SIGKILL);
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitStatus(), QProcess::CrashExit) << process.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QRegularExpressionMatch settled
            = QRegularExpression(u"settled: sent (\\d+) not-sent (\\d+) unknown (\\d+)"_s).match(out);
        if (settled.hasMatch()) {
            settledSent += settled.captured(1).toInt();
            settledNotSent += settled.captured(2).toInt();
            settledUnknown += settled.captured(3).toInt();
        }
    }
    QProcess last;
    last.setProgram(probe);
    last.setArguments(arguments + QStringList { u"recover"_s });
    last.start();
    ASSERT_TRUE(last.waitForFinished(60000));
    const QString told = QString::fromUtf8(last.readAllStandardOutput()).trimmed();
    EXPECT_EQ(last.exitCode(), 0) << qPrintable(told) << last.readAllStandardError().toStdString();

    const QList<corvane::test::ServiceMessage> stored = corvane::test::serviceMessages(fx.serviceDatabasePath());
    const QList<corvane::test::LogRecord> log = corvane::test::logOnDisk(fx.programDir());
    QHash<int, corvane::test::LogRecord> records;
    for (const corvane::test::LogRecord& r : log)
        records.insert(r.id, r);
    EXPECT_EQ(records.size(), log.size()) << "records logged twice";
    QSet<int> storedIds;
    int charged = 0;
    for (const corvane::test::ServiceMessage& m : stored) {
        EXPECT_FALSE(storedIds.contains(m.clientMsgId)) << "stored twice: " << m.clientMsgId;
        storedIds.insert(m.clientMsgId);
        charged += m.charge;
    }
    // Charged once: the credit went down by what the stored messages cost.
    qint32 credit = -1;
    bool demo = false;
    QString serverMsg;
    ASSERT_TRUE(fx.dataModule().RORemoteServiceLogin().asLoginService()->Login(
        u"anna"_s, u"correct horse"_s, credit, demo, serverMsg));
    EXPECT_EQ(credit, kCredit - charged);

    int missing = 0;
    int undated = 0;
    int open = 0;
    int wronglyNotSent = 0;
    int notSent = 0;
    for (const corvane::test::ServiceMessage& m : stored) {
        const auto record = records.constFind(m.clientMsgId);
        if (record == records.cend()) {
            ++missing;
            continue;
        }
        EXPECT_EQ(record->msg, m.body);
        EXPECT_EQ(record->rNumber, m.telNo);
        undated += !record->dtSent.isValid();
        wronglyNotSent += record->msgStatus == u"999"_s || record->msgStatus == u"998"_s;
    }
    for (const corvane::test::LogRecord& r : log) {
        if (storedIds.contains(r.id))
            continue;
        if (r.msgStatus == u"999"_s && !r.dtSent.isValid())
            ++notSent;
        else
            ++open;
    }
    EXPECT_EQ(missing, 0) << "messages the service stored that the log does not hold";
    EXPECT_EQ(undated, 0) << "stored messages without their delivery time";
    EXPECT_EQ(wronglyNotSent, 0) << "stored messages marked not sent or not confirmed";
    EXPECT_EQ(open, 0) << "records neither sent nor marked not sent";
    EXPECT_FALSE(QFileInfo::exists(QDir(fx.programDir()).filePath(u"SentMessage.dispatch"_s)));
    std::printf("client kill loop (seed %u): %d kills (%d while running), %lld records, %lld messages stored "
                "(charged %d), %d marked not sent; missing %d, undated %d, stored but marked not sent %d, open %d; "
                "settled at the starts: sent %d, not sent %d, unknown %d; last start: %s\n",
        seed, kills, killedWhileRunning, static_cast<long long>(log.size()), static_cast<long long>(stored.size()),
        charged, notSent, missing, undated, wronglyNotSent, open, settledSent, settledNotSent, settledUnknown,
        qPrintable(told));
}

} // namespace
