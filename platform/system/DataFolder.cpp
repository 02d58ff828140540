/*
 * Decides where the program keeps its data, where it reads its installation settings and read-only
 * defaults, and makes the data folder. locate() only computes paths. It takes the program folder,
 * an optional --data-dir value (dataDirArgument() extracts it from the command line) and a
 * DataFolderEnvironment, then picks the layout, then the shared folder, then the settings file.
 * create() is called on the result afterwards and is the only step here that makes folders. It
 * throws corvane::Exception with a translated message when the folder cannot be made or is not the
 * user's own writable folder.
 */
#include "platform/system/DataFolder.h"

#include "platform/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::sys {

namespace {

// Looks the text up in the DataFolder context, the same context the QT_TRANSLATE_NOOP marks below
// use, so their catalogue entries are found.
QString translated(const char* text)
{
    return QCoreApplication::translate("corvane::sys::DataFolder", text);
}

// Appended to each base folder, both for the data folder and for every settings candidate below
// the XDG folders.
const QString kProductPath = u"Corvane/CVSMS"_s;

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
QString baseFolder(const QString& variable, const QString& home, const QString& fallback)
{
    // A relative value counts as unset; for example, XDG_DATA_HOME=data with home /home/u gives
    // /home/u/.local/share.
    if (!variable.isEmpty() && QDir::isAbsolutePath(variable))
        return QDir::cleanPath(variable);
    return QDir::cleanPath(home + u'/' + fallback);
}

bool isWritableFolder(const QString& path)
{
    // A folder needs search permission as well as write permission before entries can be made in
    // it; access() tests with the real user of the process.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

// A regular file (a link followed) that belongs to the user.
bool isOwnFile(const QString& path)
{
    struct stat st
    {
    };
    // stat() follows links, and the owner is compared with the effective user, the same one
    // create() checks the data folder against.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

DataFolderEnvironment DataFolderEnvironment::current()
{
    DataFolderEnvironment e;
    e.home = qEnvironmentVariable("HOME");
    // An unset or empty HOME is replaced by QDir::homePath(). The XDG variables stay empty when
    // unset, and baseFolder then uses its defaults.
    if (e.home.isEmpty())
        e.home = QDir::homePath();
    e.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    e.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    e.xdgConfigDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    e.dataDirVariable = qEnvironmentVariable(DataFolder::DataDirVariable);
    return e;
}

QString DataFolder::dataDirArgument(const QStringList& arguments)
{
    const QString option = QLatin1String(DataDirOption);
    // Starts at 1 to skip the program name, and the first occurrence wins. "--data-dir" as the
    // last argument yields an empty string because value() past the end returns the default, and
    // locate() treats that as no option.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == option)
            return arguments.value(i + 1);
        if (argument.startsWith(option + u'='))
            return argument.mid(option.size() + 1);
    }
    return {};
}

DataFolder DataFolder::locate(
    const QString& programDir, const QString& dataDirOption, const DataFolderEnvironment& environment)
{
    DataFolder f;
    // Made absolute and clean, so every path derived from it stays valid whatever the current
    // folder is later.
    f.m_programDir = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath());
    const QDir program(f.m_programDir);
    const QString besideProgram = program.filePath(QLatin1String(InstallSettingsFileName));

    // The command-line value beats CVSMS_DATA_DIR. A relative choice is resolved against the
    // current working folder.
    const QString chosen = !dataDirOption.isEmpty() ? dataDirOption : environment.dataDirVariable;
    if (!chosen.isEmpty()) {
        f.m_layout = Layout::Chosen;
        f.m_dataDir = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    } else if (QFileInfo::exists(besideProgram)
        && (environment.isWritable ? environment.isWritable(f.m_programDir) : isWritableFolder(f.m_programDir))) {
        // Reached only when the settings file lies beside the program and the folder is writable,
        // judged by the injected isWritable when one is given. A read-only program folder holding
        // the file falls to Installed, which still lists that file as a candidate.
        f.m_layout = Layout::Portable;
        f.m_dataDir = f.m_programDir;
    } else {
        f.m_layout = Layout::Installed;
        f.m_dataDir
            = baseFolder(environment.xdgDataHome, environment.home, u".local/share"_s) + u'/' + kProductPath;
    }

    // For a program in /opt/cvsms/bin this is /opt/cvsms/share/cvsms.
    const QString shared = QDir::cleanPath(program.filePath(u"../share/cvsms"_s));
    f.m_sharedDir = QFileInfo(shared).isDir() ? shared : f.m_programDir;

    // The portable settings file exists by construction, so no search is needed.
    if (f.m_layout == Layout::Portable) {
        f.m_installSettingsFile = besideProgram;
        return f;
    }
    QStringList candidates;
    // A chosen data folder may bring its own settings, as a portable folder
    // does; only a file of the user's own, as the folder must be.
    if (f.m_layout == Layout::Chosen) {
        const QString own = QDir(f.m_dataDir).filePath(QLatin1String(InstallSettingsFileName));
        if (isOwnFile(own))
            candidates << own;
    }
    candidates << baseFolder(environment.xdgConfigHome, environment.home, u".config"_s) + u'/' + kProductPath
            + u'/' + QLatin1String(InstallSettingsFileName);
    candidates << besideProgram;
    // Empty and relative entries are dropped; "/etc/a::rel:/etc/b" keeps /etc/a and /etc/b.
    // /etc/xdg is used only when none remain.
    QStringList systemDirs = environment.xdgConfigDirs.split(u':', Qt::SkipEmptyParts);
    systemDirs.removeIf([](const QString& dir) { return !QDir::isAbsolutePath(dir); });
    if (systemDirs.isEmpty())
        systemDirs << u"/etc/xdg"_s;
    for (const QString& dir : systemDirs)
        candidates << QDir::cleanPath(dir) + u'/' + kProductPath + u'/' + QLatin1String(InstallSettingsFileName);
    // When no candidate exists, this default stands. It is always the config-home file, since the
    // chosen-folder candidate is added only when it exists.
    f.m_installSettingsFile = candidates.constFirst();
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            f.m_installSettingsFile = candidate;
            break;
        }
    }
    return f;
}

void DataFolder::create() const
{
    // The portable data folder is the program folder, which already exists.
    if (m_layout == Layout::Portable)
        return;
    // Each missing level is made private to the user, as the base folders
    // are meant to be.
    const QStringList parts = m_dataDir.split(u'/', Qt::SkipEmptyParts);
    // Walks the absolute path from the root; /home/u/.local/share/Corvane/CVSMS is tried as /home,
    // /home/u, and so on. Existing levels are skipped and keep their modes.
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat st
        {
        };
        if (::stat(native.constData(), &st) == 0)
            continue;
        // EEXIST is tolerated because another process may make the level between the stat() and
        // the mkdir().
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw Exception(translated(QT_TRANSLATE_NOOP("corvane::sys::DataFolder",
                                           "Unable to create the data folder %1: %2."))
                                .arg(QDir::toNativeSeparators(m_dataDir),
                                    QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat st
    {
    };
    const QByteArray native = QFile::encodeName(m_dataDir);
    // These checks run even when every level already existed. stat() follows links, so a link to a
    // folder of the user passes.
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Exception(
            translated(QT_TRANSLATE_NOOP("corvane::sys::DataFolder", "The data folder %1 is not a folder."))
                .arg(QDir::toNativeSeparators(m_dataDir)));
    if (st.st_uid != ::geteuid())
        throw Exception(translated(QT_TRANSLATE_NOOP(
                            "corvane::sys::DataFolder", "The data folder %1 belongs to another user."))
                            .arg(QDir::toNativeSeparators(m_dataDir)));
    // Ownership alone does not prove access, because the mode of an existing folder may still
    // forbid writing.
    if (!isWritableFolder(m_dataDir))
        throw Exception(translated(QT_TRANSLATE_NOOP(
                            "corvane::sys::DataFolder", "The data folder %1 cannot be written."))
                            .arg(QDir::toNativeSeparators(m_dataDir)));
}

} // namespace corvane::sys
