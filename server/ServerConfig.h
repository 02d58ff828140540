#pragma once
// The settings file of the reference service (INI text). Every key is optional;
// a missing key keeps its default. Relative file names are taken from the
// folder of the settings file. server/README.md lists the keys.
#include "platform/Exception.h"
#include "server/Dispatcher.h"
#include "server/HttpServer.h"
#include "server/PasswordHasher.h"
#include "server/SmsService.h"

#include <QString>

namespace corvane::server {

class ConfigError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

enum class StoreKind
{
    Sqlite, // one SQLite file: one service instance on one machine
    Postgresql, // a PostgreSQL database shared by any number of instances
};

struct ServerConfig
{
    HttpServerSettings http;
    QString tlsCertificateFile;
    QString tlsPrivateKeyFile;
    DispatcherOptions dispatch;
    StoreKind storeKind = StoreKind::Sqlite;
    QString databasePath = QStringLiteral("cvsms-server.db"); // SQLite
    // PostgreSQL: a libpq connection string without a password (the password
    // comes from a passfile) and the connections each instance keeps open.
    QString storeConninfo;
    int storePoolSize = 8;
    PasswordHasher::Limits passwordLimits = PasswordHasher::interactiveLimits();
    ServiceSettings service;

    // Reads the file; throws ConfigError naming the key of a bad value, or when
    // the file cannot be read. TLS files are loaded into http.tls.
    static ServerConfig load(const QString& path);
    // Loads the certificate and key named by tlsCertificateFile/tlsPrivateKeyFile.
    void loadTls();
};

} // namespace corvane::server
