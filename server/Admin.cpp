/*
 * Parses admin command lines and carries each command out against the store of an AdminContext.
 * runAdminCommand takes the first argument as the command name and hands the rest to Options,
 * which splits them into flags, name/value options and positional arguments. It then calls the
 * matching command function, which first limits the options it accepts and then checks its
 * positional arguments. Input mistakes are thrown as UsageError and become exit code 2 with the
 * usage text, and corvane::Exception becomes 1. A command that refuses, such as on a taken user
 * name, prints why and returns 1 itself, while success prints to out and returns 0.
 */
#include "server/Admin.h"

#include "server/Clock.h"
#include "server/PasswordHasher.h"
#include "server/PostgresStore.h"
#include "server/SqliteStore.h"
#include "server/SmsService.h"
#include "server/Store.h"

#include <QDateTime>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace corvane::server {

namespace {

// Thrown for a malformed command line; runAdminCommand catches it, prints text followed by the
// usage text and returns 2.
struct UsageError
{
    QString text;
};

// Takes "--name value" options off args, leaving the positional ones.
class Options
{
public:
    explicit Options(QStringList args)
    {
        // Only --demo is a flag. Every other argument starting with "--" takes the following
        // argument as its value, even one that also starts with "--", so "--email --demo" sets the
        // e-mail to "--demo". A repeated option keeps its last value.
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString& a = args[i];
            if (a == u"--demo") {
                m_flags.append(a);
            } else if (a.startsWith(u"--")) {
                // An option as the last argument has no value to take and is a usage error.
                if (i + 1 >= args.size())
                    throw UsageError { u"The option %1 needs a value."_s.arg(a) };
                m_values.insert(a, args[++i]);
            } else {
                m_positional.append(a);
            }
        }
    }
    const QStringList& positional() const { return m_positional; }
    bool flag(const QString& name) const { return m_flags.contains(name); }
    QString value(const QString& name) const { return m_values.value(name); }
    bool has(const QString& name) const { return m_values.contains(name); }
    // Throws for any option or flag whose name is not in names, so allow({}) leaves only
    // positional arguments. Each command calls it before reading any option.
    void allow(const QStringList& names) const
    {
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
            if (!names.contains(it.key()))
                throw UsageError { u"Unknown option %1."_s.arg(it.key()) };
        }
        for (const QString& f : m_flags) {
            if (!names.contains(f))
                throw UsageError { u"Unknown option %1."_s.arg(f) };
        }
    }

private:
    QStringList m_positional;
    QStringList m_flags;
    QHash<QString, QString> m_values;
};

// Accepts what QString::toInt reads as a base-10 int. Anything else, including an empty string or
// a number outside the int range, is a UsageError that names what was being read.
qint32 parseAmount(const QString& text, const char* what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw UsageError { u"The %1 must be a whole number, not \"%2\"."_s.arg(
            QLatin1StringView(what), text) };
    return value;
}

int createAccount(const AdminContext& c, const Options& o)
{
    o.allow({ u"--credit"_s, u"--demo"_s, u"--forename"_s, u"--surname"_s, u"--email"_s, u"--cell"_s });
    if (o.positional().size() != 1)
        throw UsageError { u"create-account takes one user name."_s };
    NewAccount account;
    account.userName = o.positional().constFirst();
    account.forename = o.value(u"--forename"_s);
    account.surname = o.value(u"--surname"_s);
    account.email = o.value(u"--email"_s);
    account.cellPhone = o.value(u"--cell"_s);
    account.demo = o.flag(u"--demo"_s);
    account.credit = o.has(u"--credit"_s) ? parseAmount(o.value(u"--credit"_s), "credit") : 0;
    // Checked before the password is read, so a bad --credit fails without consuming standard
    // input. The bound is inclusive: with a maxCredit of 1000, 1000 is accepted and 1001 refused.
    if (account.credit < 0 || account.credit > c.settings.maxCredit) {
        c.err << u"The credit must be from 0 to %1."_s.arg(c.settings.maxCredit) << Qt::endl;
        return 1;
    }
    // The same rules as a sign-up, with placeholders for the optional entries.
    SignUp check { account.forename.isEmpty() ? u"-"_s : account.forename,
        account.surname.isEmpty() ? u"-"_s : account.surname, account.userName, u"-"_s,
        account.email.isEmpty() ? u"-"_s : account.email,
        account.cellPhone.isEmpty() ? u"-"_s : account.cellPhone };
    // Only the first line of in is read. An empty line or the end of input gives an empty
    // password, which is refused below.
    const QString password = c.in.readLine();
    check.password = password;
    if (password.isEmpty()) {
        c.err << "The password (first line of standard input) is empty." << Qt::endl;
        return 1;
    }
    // A non-empty result is the reason for refusal and is printed as it stands.
    if (const QString problem = SmsService::checkSignUp(check); !problem.isEmpty()) {
        c.err << problem << Qt::endl;
        return 1;
    }
    // The password is hashed only after every check has passed.
    account.passwordHash = c.hasher.hash(password);
    account.createdMs = c.clock.nowMs();
    // A false result from createAccount is reported as a user name that is already taken.
    if (!c.store.createAccount(account)) {
        c.err << u"The user name \"%1\" is already taken."_s.arg(account.userName) << Qt::endl;
        return 1;
    }
    c.out << u"Created the account \"%1\" with %2 credits."_s.arg(account.userName).arg(account.credit)
          << Qt::endl;
    return 0;
}

int addCredit(const AdminContext& c, const Options& o)
{
    o.allow({});
    if (o.positional().size() != 2)
        throw UsageError { u"add-credit takes a user name and an amount."_s };
    const QString& user = o.positional()[0];
    const qint32 amount = parseAmount(o.positional()[1], "amount");
    // The store gets the amount, which may be negative, together with maxCredit. It returns the
    // new balance, or no value when the user name has no account.
    const std::optional<qint32> credit = c.store.addCredit(user, amount, c.settings.maxCredit);
    if (!credit) {
        c.err << u"There is no account \"%1\"."_s.arg(user) << Qt::endl;
        return 1;
    }
    c.out << u"The account \"%1\" now has %2 credits."_s.arg(user).arg(*credit) << Qt::endl;
    return 0;
}

int listAccounts(const AdminContext& c, const Options& o)
{
    o.allow({});
    if (!o.positional().isEmpty())
        throw UsageError { u"list-accounts takes no arguments."_s };
    const QList<AccountRecord> accounts = c.store.accounts();
    // A negative field width left-aligns and a positive one right-aligns. The header uses the same
    // widths as the rows below, so the columns line up.
    c.out << u"%1  %2  %3  %4  %5"_s.arg(u"User name"_s, -24)
                 .arg(u"Credit"_s, 10)
                 .arg(u"Demo"_s, -4)
                 .arg(u"Created (UTC)"_s, -20)
                 .arg(u"Name / e-mail"_s)
          << Qt::endl;
    for (const AccountRecord& a : accounts) {
        // createdMs is shown in UTC, whatever the machine's time zone.
        const QString created
            = QDateTime::fromMSecsSinceEpoch(a.createdMs, Qt::UTC).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        // The last arg call fills %5, %6 and %7 at once with forename, surname and e-mail.
        c.out << u"%1  %2  %3  %4  %5 %6 <%7>"_s.arg(a.userName, -24)
                     .arg(a.credit, 10)
                     .arg(a.demo ? u"yes"_s : u"no"_s, -4)
                     .arg(created, -20)
                     .arg(a.forename, a.surname, a.email)
              << Qt::endl;
    }
    c.out << u"%1 account(s)"_s.arg(accounts.size()) << Qt::endl;
    return 0;
}

int listUncertain(const AdminContext& c, const Options& o)
{
    o.allow({});
    if (!o.positional().isEmpty())
        throw UsageError { u"list-uncertain takes no arguments."_s };
    const QList<UncertainHandOff> list = c.store.uncertainHandOffs();
    c.out << u"%1  %2  %3  %4  %5  %6  %7"_s.arg(u"Message"_s, 8)
                 .arg(u"User name"_s, -16)
                 .arg(u"Client ID"_s, 10)
                 .arg(u"Number"_s, -20)
                 .arg(u"Status"_s, 6)
                 .arg(u"Handed off (UTC)"_s, -20)
                 .arg(u"Why"_s)
          << Qt::endl;
    for (const UncertainHandOff& h : list) {
        const QString started
            = QDateTime::fromMSecsSinceEpoch(h.startedMs, Qt::UTC).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        c.out << u"%1  %2  %3  %4  %5  %6  %7"_s.arg(h.rowId, 8)
                     .arg(h.userName, -16)
                     .arg(h.clientMsgId, 10)
                     .arg(h.telNo, -20)
                     .arg(SmsService::statusText(h.status), 6)
                     .arg(started, -20)
                     .arg(h.note)
              << Qt::endl;
    }
    // The count is printed even when it is zero.
    c.out << u"%1 message(s) may or may not have reached the gateway; none is sent again by itself."_s.arg(
        list.size())
          << Qt::endl;
    return 0;
}

// Copies an SQLite database of this service into the PostgreSQL store of the
// settings, which must be empty.
int migrateStore(const AdminContext& c, const Options& o)
{
    o.allow({});
    if (o.positional().size() != 1)
        throw UsageError { u"migrate-store takes the SQLite database file to copy."_s };
    // Only a PostgreSQL store can receive the copy. The store kind comes from the settings, so any
    // other kind is a usage error.
    auto* target = dynamic_cast<PostgresStore*>(&c.store);
    if (!target)
        throw UsageError { u"migrate-store copies into PostgreSQL: set store/kind=postgresql and "
                           "store/conninfo in the settings file."_s };
    const QString source = o.positional().constFirst();
    // A missing file is a corvane::Exception rather than a usage error, so it exits with 1 and
    // without the usage text.
    if (!QFileInfo(source).isFile())
        throw corvane::Exception(u"There is no SQLite database \"%1\"."_s.arg(source));
    // Opened once by its own store first: that brings an older file's schema
    // up to date and empties its log into the file.
    { SqliteStore upgraded(source); }
    // importSqlite returns the number of rows it copied, which is the number printed.
    const qint64 rows = target->importSqlite(source);
    c.out << u"Copied %1 rows from %2."_s.arg(rows).arg(source) << Qt::endl;
    return 0;
}

} // namespace

QString adminUsage()
{
    return u"  create-account USER [--credit N] [--demo] [--forename T] [--surname T] [--email T] [--cell "
           u"T]\n"
           "      (reads the password from the first line of standard input)\n"
           "  add-credit USER N\n"
           "  list-accounts\n"
           "  list-uncertain     (messages whose hand-off to the gateway went unanswered)\n"
           "  migrate-store SQLITE_FILE\n"
           "      (copies an SQLite database into the empty PostgreSQL store of the settings)\n"_s;
}

int runAdminCommand(const AdminContext& context, const QStringList& args)
{
    try {
        if (args.isEmpty())
            throw UsageError { u"No admin command given."_s };
        const QString command = args.constFirst();
        // Options is built inside the try, so an option left without a value also becomes a usage
        // error.
        const Options options(args.mid(1));
        if (command == u"create-account")
            return createAccount(context, options);
        if (command == u"add-credit")
            return addCredit(context, options);
        if (command == u"list-accounts")
            return listAccounts(context, options);
        if (command == u"list-uncertain")
            return listUncertain(context, options);
        if (command == u"migrate-store")
            return migrateStore(context, options);
        throw UsageError { u"Unknown admin command \"%1\"."_s.arg(command) };
    } catch (const UsageError& e) {
        // The usage text follows the error so that the user sees the valid commands.
        context.err << e.text << Qt::endl << u"Admin commands:\n"_s << adminUsage() << Qt::flush;
        return 2;
    } catch (const corvane::Exception& e) {
        context.err << e.message() << Qt::endl;
        return 1;
    }
}

} // namespace corvane::server
