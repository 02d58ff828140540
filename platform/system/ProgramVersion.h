#pragma once
// The version stamped into a program file at build time (corvane_stamp_version
// in VersionStamp.cmake), read from the file without running it.
#include <QByteArray>
#include <QString>

#include <compare>
#include <optional>

namespace corvane::sys {

// Four fields of 0 to 65535, compared in the order major, minor, release, build.
struct FileVersion
{
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;

    friend auto operator<=>(const FileVersion&, const FileVersion&) = default;
};

// The stamped version of `programFile`; nullopt when the file cannot be read
// or holds no stamp. Reads the file in small pieces, up to its first 512 MiB.
std::optional<FileVersion> readProgramVersion(const QString& programFile);

// "a.b.c.d".
QString versionText(const FileVersion& version);

// The bytes of the stamp of `version`, as a stamped program holds them.
QByteArray programVersionStamp(const FileVersion& version);

} // namespace corvane::sys
