/*
 * Picks the database backend from the settings. PostgreSQL is used only when storeKind says so;
 * every other kind opens the SQLite file at databasePath. storeDescription makes the same choice
 * to show which database is in use.
 */
#include "server/StoreFactory.h"

#include "server/PostgresStore.h"
#include "server/SqliteStore.h"

using namespace Qt::StringLiterals;

namespace corvane::server {

std::unique_ptr<Store> openStore(const ServerConfig& config)
{
    if (config.storeKind == StoreKind::Postgresql)
        return std::make_unique<PostgresStore>(config.storeConninfo, config.storePoolSize);
    return std::make_unique<SqliteStore>(config.databasePath);
}

QString storeDescription(const ServerConfig& config)
{
    if (config.storeKind == StoreKind::Postgresql)
        return u"PostgreSQL (%1)"_s.arg(config.storeConninfo);
    return config.databasePath;
}

} // namespace corvane::server
