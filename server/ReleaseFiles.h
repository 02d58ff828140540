#pragma once
// The client release that the service offers: the program file and its
// detached signature, answered to "GET <url_path>" and "GET <url_path>.sig"
// (the path compared exactly, any query string ignored). The files are read
// afresh for each request, so a new release can be put in place while the
// service runs. Settings file section [release]; see server/README.md.
#include <QByteArray>
#include <QString>

#include <optional>

namespace corvane::server {

struct ReleaseFiles
{
    // Path of the download address; empty: no release is served.
    QString urlPath = QStringLiteral("/download/CVSMS");
    // The release program file; empty: no release is served.
    QString file;
    // Its signature; empty: the file's name with ".sig" appended.
    QString signatureFile;
    // Sending speed of a release file; 0 is as fast as the network goes.
    // A slow speed shows a download's progress (and lets tests cancel one).
    qint64 bytesPerSecond = 0;

    bool enabled() const { return !urlPath.isEmpty() && !file.isEmpty(); }
    // The file that answers a request target, or nullopt.
    std::optional<QString> fileFor(const QByteArray& target) const;
};

} // namespace corvane::server
