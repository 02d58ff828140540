#pragma once
// A throwaway PostgreSQL cluster for tests: made with initdb in a temporary
// folder (as the postgres user when the tests run as root), listening on a free
// loopback port with fsync off, stopped with "-m immediate" and removed when
// the test program ends. One cluster per test program, one database per test.
#include <QString>

#include <optional>

namespace corvane::server::test {

class PgCluster
{
public:
    // The program's cluster, started on first use; nullptr when PostgreSQL
    // cannot be run here (why() then says so).
    static PgCluster* shared();
    static QString why();

    // A new empty database; returns its libpq connection string.
    QString createDatabase();
    quint16 port() const { return m_port; }
    // The server's main process (its backends and helpers are its children);
    // 0 when it is not running.
    qint64 serverPid() const;
    // Stops the server at once (as a crash would) and starts it again on the
    // same port; stop() alone leaves it down until start().
    bool stop();
    bool start();

    ~PgCluster();

private:
    PgCluster() = default;
    bool init(QString* error);
    bool run(const QStringList& command, QString* output = nullptr) const;

    QString m_dir;
    QString m_bin;
    quint16 m_port = 0;
    int m_databases = 0;
    bool m_asPostgres = false;
};

} // namespace corvane::server::test
