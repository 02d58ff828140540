/*
 * Finds or makes the per-user folder for locks and sockets, and turns names into file names for
 * it. userRuntimeFolder picks a base from XDG_RUNTIME_DIR, or else the temp folder with the
 * effective uid in its name. It then hands the path to makePrivateFolder, which throws
 * corvane::Exception with a translated message when any step fails.
 */
#include "platform/system/RuntimeFolder.h"

#include "platform/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::sys {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("corvane::sys::RuntimeFolder", text);
}

bool isOwnDirectory(const QString& path)
{
    struct stat st
    {
    };
    // lstat does not follow links, so a link to one of our folders fails S_ISDIR. The owner is
    // compared with the effective uid, the same uid that names the fallback folder.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid();
}

// Creates `path` with mode 0700 when missing, and makes sure it is a folder of
// the user that nobody else may enter.
void makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is not an error, since the folder may be left from an earlier run; the lstat below
    // decides whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw Exception(
            translated(QT_TRANSLATE_NOOP("corvane::sys::RuntimeFolder", "Unable to create the folder %1."))
                .arg(QDir::toNativeSeparators(path)));
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw Exception(translated(
            QT_TRANSLATE_NOOP("corvane::sys::RuntimeFolder", "The folder %1 is not the user's own."))
                            .arg(QDir::toNativeSeparators(path)));
    // Only the group and other bits are tested, so a folder at 0755 is narrowed to 0700, while one
    // at 0700 or 0500 is left alone.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        throw Exception(
            translated(QT_TRANSLATE_NOOP("corvane::sys::RuntimeFolder", "Unable to protect the folder %1."))
                .arg(QDir::toNativeSeparators(path)));
}

} // namespace

QString userRuntimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder;
    // An XDG value that is relative, or is not the user's own folder, is passed over for the temp
    // fallback rather than refused.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && isOwnDirectory(xdg))
        folder = QDir::cleanPath(xdg) + u"/corvane-sms"_s;
    else
        folder = QDir::tempPath() + u"/corvane-sms-"_s + QString::number(::geteuid());
    makePrivateFolder(folder);
    return folder;
}

QString runtimeFileName(const QString& name, const QString& suffix)
{
    // Every byte outside the unreserved set becomes %XX, so a name cannot leave the folder: "a/b"
    // with ".lock" gives "a%2Fb.lock".
    return QString::fromLatin1(QUrl::toPercentEncoding(name)) + suffix;
}

} // namespace corvane::sys
