#pragma once
// Paths that the tests share: the project's own fixtures and the real data
// files kept beside the repository.
#include <QString>

namespace corvane::test {

// Folder of the shared real-world fixtures (".../fixtures"); empty when absent.
QString sharedFixturesDir();
// Full path of a file under the shared fixtures, e.g. "cds/country.cds"; empty when absent.
QString sharedFixture(const QString& relative);
// Folder tests/data of the repository.
QString testDataDir();
// Folder that holds the built programs (CVSMS, the reference service, tools).
QString binDir();

// A count given in the environment variable `name` (a by-hand run's size),
// else `otherwise`.
int countFromEnvironment(const char* name, int otherwise);
// A random seed, or the one given in the environment variable `name` to
// repeat a run.
quint32 seedFromEnvironment(const char* name);

} // namespace corvane::test

// Skips the current test when a shared fixture is not there.
#define CORVANE_REQUIRE_SHARED_FIXTURE(path)                                                    \
    do {                                                                                          \
        if (::corvane::test::sharedFixture(path).isEmpty())                                       \
            GTEST_SKIP() << "shared fixture " << qPrintable(QString(path)) << " is not available"; \
    } while (false)
