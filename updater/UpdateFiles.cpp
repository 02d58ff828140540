/*
 * Names the program files in the program folder, reads and compares their version stamps, and
 * swaps a downloaded client into place by renames, keeping the old client's permissions and
 * deleting the used signature. It also reads the installation's release key from its settings
 * file.
 */
#include "updater/UpdateFiles.h"

#include "platform/system/IniFile.h"
#include "platform/system/ReleaseSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace corvane::updater {

namespace {

// Only Windows adds ".exe"; the name of the replaced client never gets the suffix.
QString programFile(const QString& base)
{
#ifdef Q_OS_WIN
    return base + u".exe"_s;
#else
    return base;
#endif
}

} // namespace

QString clientFileName()
{
    return programFile(u"CVSMS"_s);
}

QString newClientFileName()
{
    return programFile(u"CVSMS_NEW"_s);
}

QString newClientSignatureFileName()
{
    return newClientFileName() + u".sig"_s;
}

QString oldClientFileName()
{
    return u"CVSMS.old"_s;
}

FileVersion GetFileVersion(const QString& programFile)
{
    return corvane::sys::readProgramVersion(programFile).value_or(FileVersion {});
}

bool IsNewerVersion(const FileVersion& candidate, const FileVersion& current)
{
    return candidate > current;
}

bool renameFile(const QString& from, const QString& to)
{
    // std::rename returns zero on success, so any other result becomes false.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool makeExecutable(const QString& file)
{
    QFile::Permissions permissions = QFile::permissions(file);
    // The group and others get the execute bit only where they already have the read bit: 0640
    // becomes 0750, and 0644 becomes 0755.
    permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (permissions & QFile::ReadGroup)
        permissions |= QFile::ExeGroup;
    if (permissions & QFile::ReadOther)
        permissions |= QFile::ExeOther;
    return QFile::setPermissions(file, permissions);
}

SwapResult swapProgramFiles(const QString& programDir, const RenameFunction& rename)
{
    // An empty function falls back to renameFile, so callers pass one only to replace the real
    // renames.
    const RenameFunction move = rename ? rename : RenameFunction(renameFile);
    const QDir dir(programDir);
    const QString client = dir.filePath(clientFileName());
    const QString newClient = dir.filePath(newClientFileName());
    const QString oldClient = dir.filePath(oldClientFileName());

    if (QFileInfo::exists(oldClient))
        QFile::remove(oldClient);
    const bool hadClient = QFileInfo::exists(client);
    // The permissions are read before the rename, because afterwards this name holds the new
    // client; old 0755 joined with new 0644 gives 0755.
    const QFile::Permissions clientPermissions
        = hadClient ? QFile::permissions(client) : QFile::Permissions {};
    if (hadClient && !move(client, oldClient))
        return SwapResult::OldKept;
    // When this rename fails, the first rename is undone by a rename back before the result is
    // reported.
    if (!move(newClient, client)) {
        if (hadClient)
            move(oldClient, client);
        return SwapResult::OldKept;
    }
    if (hadClient)
        QFile::setPermissions(client, QFile::permissions(client) | clientPermissions);
    makeExecutable(client);
    // The signature is deleted only after a successful swap.
    QFile::remove(dir.filePath(newClientSignatureFileName()));
    return SwapResult::Swapped;
}

QByteArray installedReleaseKey(const QString& programDir)
{
    const corvane::sys::IniFile ini(QDir(programDir).filePath(u"CVSMS.install.ini"_s));
    const QString text = ini.readString(u"Installation"_s, u"ReleasePublicKey"_s).trimmed();
    if (text.isEmpty())
        return {};
    try {
        return corvane::sys::ReleaseSignature::parsePublicKey(text);
    } catch (const corvane::sys::ReleaseSignatureError&) {
        return {};
    }
}

} // namespace corvane::updater
