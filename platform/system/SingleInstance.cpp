#include "platform/system/SingleInstance.h"

#include "platform/Exception.h"
#include "platform/system/RuntimeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::sys {

namespace {

QString lockPath(const QString& name)
{
    if (name.isEmpty())
        throw Exception(QCoreApplication::translate("corvane::sys::SingleInstance", "A lock needs a name."));
    return userRuntimeFolder() + u'/' + runtimeFileName(name, u".lock"_s);
}

#ifdef F_OFD_SETLK
// Open-file-description locks (Linux): owned by the open file, not the
// process, so a probe through another descriptor never drops our own lock,
// and F_OFD_GETLK can look without taking it.
struct flock wholeFile(short type)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

bool takeLock(int fd)
{
    struct flock lock = wholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool someoneHolds(int fd)
{
    struct flock lock = wholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}
#else
bool takeLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool someoneHolds(int fd)
{
    // flock cannot look without taking: take a shared lock for a moment.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}
#endif

} // namespace

std::unique_ptr<SingleInstance> SingleInstance::tryAcquire(const QString& name)
{
    const QString path = lockPath(name);
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw Exception(
            QCoreApplication::translate("corvane::sys::SingleInstance", "Unable to create the lock file %1.")
                .arg(QDir::toNativeSeparators(path)));
    if (!takeLock(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(name, fd));
}

bool SingleInstance::isHeld(const QString& name)
{
    QString path;
    try {
        path = lockPath(name);
    } catch (const Exception&) {
        return false; // no folder, so no lock either
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false; // never taken
    const bool held = someoneHolds(fd);
    ::close(fd);
    return held;
}

SingleInstance::SingleInstance(QString name, int fd)
    : m_name(std::move(name))
    , m_fd(fd)
{ }

SingleInstance::~SingleInstance()
{
    // Closing the only descriptor of the open file releases its lock. The file
    // stays: removing it would let two processes lock two different files.
    ::close(m_fd);
}

} // namespace corvane::sys
