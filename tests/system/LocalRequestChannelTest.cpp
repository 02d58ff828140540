// The per-user request channel: one request line, one answer line, only for
// programs of the same user, and nothing for a name nobody listens on.
#include "platform/system/LocalRequestChannel.h"

#include "tests/system/RuntimeEnvironment.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using corvane::sys::LocalRequestServer;

namespace {

using LocalRequestChannelTest = corvane::test::RuntimeEnvironment;

// Asks on a thread of its own, so that this thread's event loop can serve.
LocalRequestServer::Outcome ask(const QString& name, const QByteArray& request, QByteArray* answer)
{
    LocalRequestServer::Outcome outcome = LocalRequestServer::Outcome::Failed;
    QThread* asker = QThread::create([&] { outcome = LocalRequestServer::request(name, request, 5000, answer); });
    asker->start();
    EXPECT_TRUE(QTest::qWaitFor([asker] { return asker->isFinished(); }, 20000));
    asker->wait();
    delete asker;
    return outcome;
}

TEST_F(LocalRequestChannelTest, OneRequestGetsOneAnswerFromTheUsersOwnSocket)
{
    QByteArray answer;
    EXPECT_EQ(ask(u"send-a"_s, "hello", &answer), LocalRequestServer::Outcome::NoServer);

    LocalRequestServer server(u"send-a"_s);
    QList<QByteArray> seen;
    server.setHandler([&seen](const QByteArray& request) -> QByteArray {
        seen.append(request);
        return "answer to " + request + "\nwith a line break";
    });
    ASSERT_TRUE(server.listen());
    // Only the user may reach the socket.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(LocalRequestServer::socketPath(u"send-a"_s)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    EXPECT_EQ(ask(u"send-a"_s, "hello", &answer), LocalRequestServer::Outcome::Answered);
    EXPECT_EQ(answer, "answer to hello with a line break"); // one line, whatever the handler said
    EXPECT_EQ(seen, QList<QByteArray> { "hello" });
    // Another name is another channel; a second listener on a name is refused.
    EXPECT_EQ(ask(u"send-b"_s, "hello", &answer), LocalRequestServer::Outcome::NoServer);
    LocalRequestServer second(u"send-a"_s);
    EXPECT_FALSE(second.listen());
}

TEST_F(LocalRequestChannelTest, AnOversizedRequestIsDroppedUnanswered)
{
    LocalRequestServer server(u"send-c"_s);
    server.setMaxRequestBytes(16);
    int calls = 0;
    server.setHandler([&calls](const QByteArray&) {
        ++calls;
        return QByteArray("ok");
    });
    ASSERT_TRUE(server.listen());
    QByteArray answer;
    EXPECT_EQ(ask(u"send-c"_s, QByteArray(4096, 'x'), &answer), LocalRequestServer::Outcome::Failed);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ask(u"send-c"_s, "short", &answer), LocalRequestServer::Outcome::Answered);
    EXPECT_EQ(calls, 1);
}

} // namespace
