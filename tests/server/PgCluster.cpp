/*
 * Runs one throwaway PostgreSQL server for the whole test program. shared() builds it on first
 * use. init() picks the newest installed server programs, makes a temporary folder, runs initdb,
 * then starts the server on a free loopback port. run() executes each server program, under
 * runuser as the postgres user when the tests run as root. createDatabase() hands out numbered
 * databases, and the destructor stops the server and deletes the folder at exit.
 */
#include "tests/server/PgCluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::server::test {

namespace {

std::unique_ptr<PgCluster>& instance()
{
    // Being a function-local static, the cluster is destroyed at program exit, which is when
    // ~PgCluster stops the server and removes its folder.
    static std::unique_ptr<PgCluster> cluster;
    return cluster;
}

QString& failure()
{
    static QString text;
    return text;
}

quint16 freeLoopbackPort()
{
    // Binding port 0 makes the kernel pick a free port. The socket is closed before the server
    // binds it, so another process can take the port first; init() retries for that reason.
    // Returns 0 when bind or getsockname fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// The newest PostgreSQL server programs installed.
QString serverBinDir()
{
    const QDir root(u"/usr/lib/postgresql"_s);
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorts numerically, newest first: "16" comes before "9", where string order would put "9"
    // first. Names that are not numbers count as 0 and go last.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString bin = root.filePath(v + u"/bin"_s);
        if (QFile::exists(bin + u"/initdb"_s) && QFile::exists(bin + u"/pg_ctl"_s))
            return bin;
    }
    return {};
}

} // namespace

PgCluster* PgCluster::shared()
{
    // Only one attempt per program. After a failure every call returns nullptr, and why() keeps
    // the error text.
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::unique_ptr<PgCluster> cluster(new PgCluster);
        QString error;
        if (cluster->init(&error))
            instance() = std::move(cluster);
        else
            failure() = error;
    }
    return instance().get();
}

QString PgCluster::why()
{
    return failure();
}

bool PgCluster::run(const QStringList& command, QString* output) const
{
    QStringList args = command;
    QString program = args.takeFirst();
    if (m_asPostgres) {
        // For example, {initdb, -D, dir} becomes runuser -u postgres -- initdb -D dir.
        args = QStringList { u"-u"_s, u"postgres"_s, u"--"_s, program } + args;
        program = u"runuser"_s;
    }
    QProcess p;
    // Merging stderr into stdout lets callers report initdb's error text in their message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dir);
    p.start(program, args);
    // Waits up to 120 seconds. On time-out it kills the process and waits again so the child is
    // reaped.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        if (output)
            *output = u"%1 did not finish"_s.arg(program);
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // Counts as success only for a normal exit with code 0; a crash or a nonzero code is a
    // failure.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PgCluster::init(QString* error)
{
    m_bin = serverBinDir();
    if (m_bin.isEmpty()) {
        *error = u"PostgreSQL is not installed (./dev.sh deps installs it)"_s;
        return false;
    }
    // mkdtemp replaces the XXXXXX in place, so after the call pattern holds the real folder path.
    char pattern[] = "/tmp/cvsms-pg-XXXXXX";
    if (!::mkdtemp(pattern)) {
        *error = u"cannot make a temporary folder"_s;
        return false;
    }
    m_dir = QString::fromLocal8Bit(pattern);
    // PostgreSQL's server programs refuse to run as root, so as root the folder is given to the
    // postgres user and every command goes through runuser.
    if (::geteuid() == 0) {
        const passwd* pg = ::getpwnam("postgres");
        if (!pg) {
            *error = u"there is no postgres user to run the server as"_s;
            return false;
        }
        if (::chown(pattern, pg->pw_uid, pg->pw_gid) != 0) {
            *error = u"cannot hand the temporary folder to the postgres user"_s;
            return false;
        }
        m_asPostgres = true;
    }
    QString out;
    if (!run({ m_bin + u"/initdb"_s, u"-D"_s, m_dir + u"/data"_s, u"-U"_s, u"postgres"_s, u"-A"_s, u"trust"_s,
            u"-E"_s, u"UTF8"_s, u"--locale=C"_s, u"--no-sync"_s },
            &out)) {
        *error = u"initdb failed: "_s + out;
        return false;
    }
    // Each attempt takes a fresh port, in case another process took the previous one before the
    // server bound it. The server gets up to five tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        if (start())
            return true;
    }
    *error = u"the PostgreSQL server did not start; see "_s + m_dir + u"/server.log"_s;
    return false;
}

bool PgCluster::start()
{
    // fsync off: nothing here survives the machine. Commits stay synchronous,
    // so that a stop with "-m immediate" (a crash of the server) loses none.
    const QString options = u"-p %1 -c listen_addresses=127.0.0.1 -c unix_socket_directories='%2' -c fsync=off "
                            "-c full_page_writes=off -c max_connections=300"_s.arg(m_port)
                                .arg(m_dir);
    // With -w and -t 60, pg_ctl waits up to 60 seconds for the server to accept connections, so
    // success means it is ready.
    return run({ m_bin + u"/pg_ctl"_s, u"-D"_s, m_dir + u"/data"_s, u"-o"_s, options, u"-l"_s,
        m_dir + u"/server.log"_s, u"-w"_s, u"-t"_s, u"60"_s, u"start"_s });
}

bool PgCluster::stop()
{
    return run({ m_bin + u"/pg_ctl"_s, u"-D"_s, m_dir + u"/data"_s, u"-m"_s, u"immediate"_s, u"-w"_s, u"stop"_s });
}

qint64 PgCluster::serverPid() const
{
    // The first line of postmaster.pid is the pid; it is readable by the
    // cluster's owner and by root.
    QFile file(m_dir + u"/data/postmaster.pid"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}

QString PgCluster::createDatabase()
{
    // The counter only grows, so names t1, t2, … never repeat within one cluster.
    const QString name = u"t%1"_s.arg(++m_databases);
    const QString admin = u"host=127.0.0.1 port=%1 user=postgres dbname=postgres"_s.arg(m_port);
    PGconn* conn = PQconnectdb(admin.toUtf8().constData());
    if (PQstatus(conn) == CONNECTION_OK)
        PQclear(PQexec(conn, QByteArray("CREATE DATABASE " + name.toLatin1() + " TEMPLATE template0").constData()));
    PQfinish(conn);
    return u"host=127.0.0.1 port=%1 user=postgres dbname=%2"_s.arg(m_port).arg(name);
}

// Runs at the program's exit, when Qt may be gone: plain system() calls. The
// folder's name holds no character a shell would read.
PgCluster::~PgCluster()
{
    // An empty m_dir means init() stopped before mkdtemp succeeded, so there is no server or
    // folder to clean up.
    if (m_dir.isEmpty())
        return;
    const QByteArray prefix = m_asPostgres ? "runuser -u postgres -- " : "";
    const QByteArray stopCommand = prefix + m_bin.toLocal8Bit() + "/pg_ctl -D " + m_dir.toLocal8Bit()
        + "/data -m immediate -w stop >/dev/null 2>&1";
    const QByteArray removeCommand = "rm -rf " + m_dir.toLocal8Bit();
    (void)!std::system(stopCommand.constData());
    (void)!std::system(removeCommand.constData());
}

} // namespace corvane::server::test
