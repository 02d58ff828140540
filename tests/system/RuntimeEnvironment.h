#pragma once
// A test fixture that gives the test its own runtime folder (XDG_RUNTIME_DIR),
// so that locks and window channels of tests never meet those of the user.
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane::test {

class RuntimeEnvironment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(
            m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        m_hadSaved = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override
    {
        if (m_hadSaved)
            qputenv("XDG_RUNTIME_DIR", m_saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString runtimeDir() const { return m_runtime.path(); }

private:
    QTemporaryDir m_runtime;
    QByteArray m_saved;
    bool m_hadSaved = false;
};

} // namespace corvane::test
