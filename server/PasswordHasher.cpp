/*
 * Wraps libsodium's crypto_pwhash string API. Hashing, verification and rehash checks all go
 * through NUL-terminated buffers of crypto_pwhash_STRBYTES. hash, verify and verifyNothing each
 * hold one slot of a counting semaphore for the whole computation, so at most kConcurrentHashes
 * run at once. The constructor starts libsodium, rejects limits outside its bounds and precomputes
 * the dummy hash that verifyNothing checks against.
 */
#include "server/PasswordHasher.h"

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace corvane::server {

namespace {

// The encoded hash, NUL-terminated in a buffer of the size libsodium expects.
bool verifyEncoded(const QByteArray& storedHash, const QByteArray& password)
{
    // A string that fills the buffer would leave no room for the terminator, so it is treated as
    // not matching without calling libsodium.
    if (storedHash.size() >= crypto_pwhash_STRBYTES)
        return false;
    // Zero-filled, so the copied string is always terminated.
    char encoded[crypto_pwhash_STRBYTES] = {};
    std::copy(storedHash.cbegin(), storedHash.cend(), encoded);
    return crypto_pwhash_str_verify(
               encoded, password.constData(), static_cast<unsigned long long>(password.size()))
        == 0;
}

} // namespace

// Holds one of the hashing slots for its lifetime.
class PasswordHasher::Slot
{
public:
    explicit Slot(Slots& slots)
        : m_slots(slots)
    {
        // Blocks while all slots are taken.
        m_slots.acquire();
    }
    ~Slot() { m_slots.release(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    Slots& m_slots;
};

PasswordHasher::Limits PasswordHasher::interactiveLimits()
{
    return { crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE };
}

PasswordHasher::Limits PasswordHasher::minimumLimits()
{
    return { crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN };
}

bool PasswordHasher::limitsAllowed(const Limits& limits)
{
    return limits.opsLimit >= crypto_pwhash_OPSLIMIT_MIN && limits.opsLimit <= crypto_pwhash_OPSLIMIT_MAX
        && limits.memLimit >= crypto_pwhash_MEMLIMIT_MIN && limits.memLimit <= crypto_pwhash_MEMLIMIT_MAX;
}

PasswordHasher::PasswordHasher(Limits limits)
    : m_limits(limits)
    , m_slots(std::make_unique<Slots>(kConcurrentHashes))
{
    // sodium_init may be called more than once; only a negative result is a failure.
    if (sodium_init() < 0)
        throw PasswordHashError(u"The cryptography library could not be started."_s);
    if (!limitsAllowed(limits))
        throw PasswordHashError(
            u"The password hashing limits (%1 operations, %2 bytes) are out of range."_s.arg(limits.opsLimit)
                .arg(qulonglong(limits.memLimit)));
    // Made once with the configured limits, so verifyNothing costs as much as a real verification.
    m_dummyHash = hash(u"unused password"_s);
}

QByteArray PasswordHasher::hash(const QString& password) const
{
    const QByteArray utf8 = password.toUtf8();
    char encoded[crypto_pwhash_STRBYTES] = {};
    // Taken after the UTF-8 conversion, so the slot is held only for the hash itself.
    const Slot slot(*m_slots);
    if (crypto_pwhash_str(encoded, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
            m_limits.opsLimit, m_limits.memLimit)
        != 0)
        throw PasswordHashError(u"The password could not be hashed (out of memory)."_s);
    return QByteArray(encoded);
}

bool PasswordHasher::verify(const QByteArray& storedHash, const QString& password) const
{
    const Slot slot(*m_slots);
    return verifyEncoded(storedHash, password.toUtf8());
}

bool PasswordHasher::needsRehash(const QByteArray& storedHash) const
{
    // An over-long string cannot be parsed, so it is reported as needing a fresh hash.
    if (storedHash.size() >= crypto_pwhash_STRBYTES)
        return true;
    char encoded[crypto_pwhash_STRBYTES] = {};
    std::copy(storedHash.cbegin(), storedHash.cend(), encoded);
    return crypto_pwhash_str_needs_rehash(encoded, m_limits.opsLimit, m_limits.memLimit) != 0;
}

void PasswordHasher::verifyNothing(const QString& password) const
{
    // The result is discarded: only the time spent matters.
    const Slot slot(*m_slots);
    (void)verifyEncoded(m_dummyHash, password.toUtf8());
}

} // namespace corvane::server
