#pragma once
// The service's state (its database and the folder that holds it) belongs to
// the user the service runs as. A command run as another user (an admin
// command run as root on an installed service) would leave files in that
// folder that the service can no longer write, so it is refused before it
// opens anything.
#include <QString>

#include <sys/types.h>

namespace corvane::server {

// Raises corvane::Exception, naming the owner and how to run the command as
// that user, when the folder of `databasePath` or the database (or its
// write-ahead log files), where they exist, belong to a user other than
// `uid`. Missing ones are fine: they are made by the caller. A shared folder
// with the sticky bit (/tmp) is not checked; the files in it are.
void checkStateOwner(const QString& databasePath, uid_t uid);

} // namespace corvane::server
