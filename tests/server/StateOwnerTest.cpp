// The service's state belongs to the user it runs as: a command run as
// another user is refused before it opens anything.
#include "platform/Exception.h"
#include "server/StateOwner.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using corvane::server::checkStateOwner;

namespace {

TEST(StateOwnerTest, StateOfAnotherUserIsRefused)
{
    const QTemporaryDir dir;
    const QString database = dir.filePath(u"cvsms-server.db"_s);
    const uid_t me = ::geteuid();
    const uid_t other = me + 1;

    // A new state folder of the user: the database is made later.
    EXPECT_NO_THROW(checkStateOwner(database, me));
    // The folder is another user's, whether or not the database exists yet.
    EXPECT_THROW(checkStateOwner(database, other), corvane::Exception);
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_NO_THROW(checkStateOwner(database, me));
    try {
        checkStateOwner(database, other);
        ADD_FAILURE() << "not refused";
    } catch (const corvane::Exception& e) {
        EXPECT_TRUE(e.message().contains(u"runuser -u "_s)) << qPrintable(e.message());
    }
    // In a shared folder with the sticky bit only the files count.
    const QString shared = dir.filePath(u"shared"_s);
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    EXPECT_NO_THROW(checkStateOwner(shared + u"/new.db"_s, other));
    EXPECT_NO_THROW(checkStateOwner(u":memory:"_s, other));
}

// The program itself refuses, with the reason, before it makes any file: run
// as root on a folder of another user.
TEST(StateOwnerTest, ServiceProgramRefusesAFolderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    const QTemporaryDir dir;
    const QString state = dir.filePath(u"state"_s);
    ASSERT_TRUE(QDir().mkdir(state));
    ASSERT_EQ(::chown(QFile::encodeName(state).constData(), 65534, 65534), 0);
    const QString config = dir.filePath(u"service.ini"_s);
    QFile ini(config);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[store]\ndatabase=state/cvsms-server.db\n");
    ini.close();
    for (const QStringList& arguments : { QStringList { u"--config"_s, config },
             QStringList { u"admin"_s, u"--config"_s, config, u"list-accounts"_s } }) {
        QProcess service;
        service.start(corvane::test::binDir() + u"/cvsms-server"_s, arguments);
        ASSERT_TRUE(service.waitForFinished(60000));
        EXPECT_EQ(service.exitCode(), 1);
        EXPECT_TRUE(service.readAllStandardError().contains("belongs to the user"));
        EXPECT_TRUE(QDir(state).isEmpty()) << "nothing was made";
    }
}

} // namespace
