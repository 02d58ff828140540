#pragma once
// The files that pass between the client and the updater, all in the program
// folder: the client, the downloaded new client with its signature, and the
// client that was replaced last; the version check of program files; and the
// swap that puts the new client in place.
#include "platform/system/ProgramVersion.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace corvane::updater {

// File names in the program folder (the platform's executable suffix added).
QString clientFileName(); // "CVSMS"
QString newClientFileName(); // "CVSMS_NEW"
QString newClientSignatureFileName(); // "CVSMS_NEW.sig"
QString oldClientFileName(); // "CVSMS.old"

// Window identities for the close command between the two programs.
inline constexpr const char* MainWindowClass = "TfrmMain";
inline constexpr const char* ClientWindowTitle = "Corvane SMS";
inline constexpr const char* UpdaterWindowTitle = "CVSMS Updater";
// The updater's per-user mark that it runs.
inline constexpr const char* UpdaterLockName = "{9DFE938B-01EB-4F73-A594-C74181FB55CF}";

using FileVersion = corvane::sys::FileVersion;

// The stamped version of a program file, read without running it; 0.0.0.0
// when the file is missing or holds no version.
FileVersion GetFileVersion(const QString& programFile);
// Whether `candidate` is newer than `current`: the first of major, minor,
// release and build that differs decides; equal versions are not newer.
bool IsNewerVersion(const FileVersion& candidate, const FileVersion& current);

// Renames a file over any file of the target name; false when it fails.
using RenameFunction = std::function<bool(const QString& from, const QString& to)>;
bool renameFile(const QString& from, const QString& to);

enum class SwapResult
{
    Swapped, // the new client is in place, the old one kept as "CVSMS.old"
    OldKept // a rename failed; the old client is (back) in place
};

// Deletes "CVSMS.old", renames "CVSMS" to "CVSMS.old" and "CVSMS_NEW" to
// "CVSMS". When a rename fails the old client is put back, so the client is
// never missing. The new client keeps the execute permission of the old one
// (it always gets it for its owner). `rename` stands in for renameFile.
SwapResult swapProgramFiles(const QString& programDir, const RenameFunction& rename = {});

// Makes `file` executable by whoever may read it.
bool makeExecutable(const QString& file);

// The release public key of the installation ("ReleasePublicKey" in section
// "Installation" of "CVSMS.install.ini"); empty when absent or not a key.
QByteArray installedReleaseKey(const QString& programDir);

} // namespace corvane::updater
