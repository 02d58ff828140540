// The sent-message log survives a kill at any step of a send: every message
// the service stored (and may charge for) is in the log file on disk, and
// once the user could be told of the outcome, the outcome is on disk too.
#include "contract/CVSMSLibrary_Intf.h"
#include "tests/compose/QtPrinters.h"
#include "tests/send/SendTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const CVSMSLibraryRegistration registration;

struct Step
{
    const char* name;
    bool serviceHasBatch; // the service stored the batch before the kill
    bool outcomeOnDisk; // the delivery time is on disk
};

TEST(SendCrashTest, TheLogHoldsEveryChargedMessageAfterAKillAtAnyStep)
{
    const QString probe = QDir(QCoreApplication::applicationDirPath()).filePath(u"send_crash_probe"_s);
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
    const QString probe = QDir(QCoreApplication::applicationDirPath()).filePath(u"send_crash_probe"_s);
    ASSERT_TRUE(QFileInfo::exists(probe)) << qPrintable(probe);
    corvane::test::ShellFixture fx;
    fx.startService();
    fx.createAccount(u"anna"_s, u"correct horse"_s);
    const auto run = [&](const QString& step) {
        QProcess process;
        process.setProgram(probe);
        process.setArguments({ fx.programDir(), fx.serviceUrl(), u"anna"_s, u"correct horse"_s, step });
        process.start();
        EXPECT_TRUE(process.waitForFinished(60000)) << qPrintable(step);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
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

} // namespace
