/*
 * Turns environment variables into test folders, fixture paths, counts and seeds. Every folder
 * lookup goes through envDir, so an unset variable, or one naming no existing folder, yields an
 * empty string that callers test for.
 */
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace corvane::test {

namespace {
QString envDir(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty() || !QFileInfo(value).isDir())
        return {};
    return QDir::cleanPath(value);
}
} // namespace

QString sharedFixturesDir()
{
    return envDir("CORVANE_SHARED_FIXTURES");
}

QString sharedFixture(const QString& relative)
{
    const QString dir = sharedFixturesDir();
    if (dir.isEmpty())
        return {};
    const QString path = dir + QLatin1Char('/') + relative;
    return QFileInfo::exists(path) ? path : QString();
}

QString testDataDir()
{
    return envDir("CORVANE_TEST_DATA");
}

QString binDir()
{
    return envDir("CORVANE_BIN_DIR");
}

int countFromEnvironment(const char* name, int otherwise)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    // Zero, negative or unparsable values fall back, so "0" or "abc" both give otherwise.
    return ok && n > 0 ? n : otherwise;
}

quint32 seedFromEnvironment(const char* name)
{
    // A set but unparsable value gives seed 0, as qEnvironmentVariableIntValue returns 0 on
    // failure; a negative value wraps into the unsigned range.
    return qEnvironmentVariableIsSet(name) ? quint32(qEnvironmentVariableIntValue(name))
                                           : QRandomGenerator::global()->generate();
}

} // namespace corvane::test
