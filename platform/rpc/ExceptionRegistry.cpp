/*
 * Maps exception class names, ignoring letter case, to factories that turn an exception message's
 * text and fields into a std::exception_ptr. One program-wide map is guarded by a mutex.
 */
#include "platform/rpc/ExceptionRegistry.h"

namespace corvane::rpc {

namespace {
QString key(const QString& className)
{
    return className.toLower();
}
} // namespace

ExceptionRegistry& ExceptionRegistry::global()
{
    static ExceptionRegistry registry;
    return registry;
}

void ExceptionRegistry::registerException(const QString& className, Factory factory)
{
    const std::lock_guard lock(m_mutex);
    m_factories.insert(key(className), std::move(factory));
}

void ExceptionRegistry::unregisterException(const QString& className)
{
    const std::lock_guard lock(m_mutex);
    m_factories.remove(key(className));
}

bool ExceptionRegistry::isRegistered(const QString& className) const
{
    const std::lock_guard lock(m_mutex);
    return m_factories.contains(key(className));
}

std::exception_ptr ExceptionRegistry::make(const QString& className, const QString& message, BinReader& fields) const
{
    Factory factory;
    {
        const std::lock_guard lock(m_mutex);
        // The factory is called outside the lock, so a factory that touches the registry does not
        // re-take the mutex.
        factory = m_factories.value(key(className));
    }
    if (factory)
        return factory(message, fields);
    // For an unknown class the fields are left unread.
    return std::make_exception_ptr(UnregisteredServerException(className, message));
}

} // namespace corvane::rpc
