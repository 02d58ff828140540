/*
 * Throws before anything is opened when the folder of the database, the database or its "-wal" or
 * "-shm" file exists and belongs to a user other than uid, naming that owner in the message.
 */
#include "server/StateOwner.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <pwd.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace corvane::server {

namespace {

// Falls back to the numeric uid when the password database has no entry for it.
QString userName(uid_t uid)
{
    if (const passwd* entry = ::getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}

} // namespace

void checkStateOwner(const QString& databasePath, uid_t uid)
{
    if (databasePath.isEmpty() || databasePath.startsWith(u':'))
        return; // an in-memory database
    const QFileInfo database(databasePath);
    // The folder comes first, so when it is foreign-owned it is the path reported, ahead of any
    // file in it.
    const QStringList paths { database.absolutePath(), database.absoluteFilePath(),
        database.absoluteFilePath() + u"-wal"_s, database.absoluteFilePath() + u"-shm"_s };
    for (const QString& path : paths) {
        struct stat st
        {
        };
        // A path stat() cannot read, usually one that does not exist yet, is skipped.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (st.st_uid == uid)
            continue;
        // A shared folder such as /tmp, where everyone makes files of their own.
        if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
            continue;
        const QString owner = userName(st.st_uid);
        throw corvane::Exception(
            u"%1 belongs to the user %2, not to %3, who runs this command. Run the service and its admin "
            "commands as %2 (for example: runuser -u %2 -- cvsms-server ...), so that every file of its state "
            "stays that user's."_s.arg(QDir::toNativeSeparators(path), owner, userName(uid)));
    }
}

} // namespace corvane::server
