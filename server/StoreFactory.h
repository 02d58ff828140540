#pragma once
// Opens the store the settings name: the embedded SQLite file or a shared
// PostgreSQL database.
#include "server/ServerConfig.h"
#include "server/Store.h"

#include <memory>

namespace corvane::server {

// Throws StoreError when the store cannot be opened.
std::unique_ptr<Store> openStore(const ServerConfig& config);
// What a person reads to know which database the service uses (never a password).
QString storeDescription(const ServerConfig& config);

} // namespace corvane::server
