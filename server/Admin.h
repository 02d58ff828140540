#pragma once
// The service's admin commands, run against its store:
//   create-account USER [--credit N] [--demo] [--forename T] [--surname T] [--email T] [--cell T]
//       the password is the first line of standard input (never an argument, so
//       that it shows in no process list or shell history)
//   add-credit USER N      (N may be negative to take credit back)
//   list-accounts
//   list-uncertain         messages whose hand-off to the gateway went unanswered
//   migrate-store FILE     copies an SQLite database into the (empty) PostgreSQL store
#include <QStringList>
#include <QTextStream>

namespace corvane::server {

class Clock;
class PasswordHasher;
class Store;
struct ServiceSettings;

struct AdminContext
{
    Store& store;
    const PasswordHasher& hasher;
    const ServiceSettings& settings;
    const Clock& clock;
    QTextStream& in;
    QTextStream& out;
    QTextStream& err;
};

// Runs one command (args[0] is its name); returns the process exit code:
// 0 done, 1 refused or failed, 2 usage error.
int runAdminCommand(const AdminContext& context, const QStringList& args);

// The usage text of the admin commands.
QString adminUsage();

} // namespace corvane::server
