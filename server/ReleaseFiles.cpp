/*
 * Maps an HTTP request target to the release file that answers it, after cutting the target at its
 * first '?'.
 */
#include "server/ReleaseFiles.h"

using namespace Qt::StringLiterals;

namespace corvane::server {

std::optional<QString> ReleaseFiles::fileFor(const QByteArray& target) const
{
    if (!enabled())
        return std::nullopt;
    QByteArray path = target;
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    const QString requested = QString::fromUtf8(path);
    if (requested == urlPath)
        return file;
    // A target such as "/download/CVSMS.sig?x" picks the configured signature file, or else the
    // program path with ".sig" appended.
    if (requested == urlPath + u".sig"_s)
        return signatureFile.isEmpty() ? file + u".sig"_s : signatureFile;
    return std::nullopt;
}

} // namespace corvane::server
