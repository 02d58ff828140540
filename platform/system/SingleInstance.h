#pragma once
// A named per-user lock that marks a program as running, held with an
// operating-system file lock in the user's runtime folder. The system releases
// it when the holding process ends in any way, a crash included, so a dead
// program never leaves a stale mark behind. The lock is not inherited by
// programs that the holder starts.
#include <QString>

#include <memory>

namespace corvane::sys {

class SingleInstance
{
public:
    // The lock when nobody holds it yet, else nullptr. Raises corvane::Exception
    // when the lock file cannot be created.
    static std::unique_ptr<SingleInstance> tryAcquire(const QString& name);
    // Whether some holder (this process included) has the lock now. Looks
    // without taking the lock, so it never keeps anyone else from taking it.
    static bool isHeld(const QString& name);

    ~SingleInstance(); // releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    const QString& name() const { return m_name; }

private:
    SingleInstance(QString name, int fd);

    QString m_name;
    int m_fd;
};

} // namespace corvane::sys
