#pragma once
// Salted, deliberately slow password hashes (libsodium's crypto_pwhash, Argon2id).
// Only the encoded hash string is ever stored; the password itself is neither
// stored nor logged.
#include "platform/Exception.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <semaphore>

namespace corvane::server {

class PasswordHashError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

class PasswordHasher
{
public:
    struct Limits
    {
        unsigned long long opsLimit = 0;
        std::size_t memLimit = 0;
    };
    // libsodium's "interactive" limits: the service's default.
    static Limits interactiveLimits();
    // The smallest limits libsodium accepts (tests only: fast, and weak).
    static Limits minimumLimits();
    // True when libsodium accepts the limits.
    static bool limitsAllowed(const Limits& limits);

    // Throws PasswordHashError when libsodium cannot start or refuses the limits.
    explicit PasswordHasher(Limits limits);

    // A fresh salted hash of the password (its UTF-8 bytes).
    QByteArray hash(const QString& password) const;
    // True when the password matches the stored hash.
    bool verify(const QByteArray& storedHash, const QString& password) const;
    // True when the stored hash was made with other limits than ours.
    bool needsRehash(const QByteArray& storedHash) const;
    // Spends the time of one verification without a stored hash, so that an
    // unknown user name answers as slowly as a wrong password.
    void verifyNothing(const QString& password) const;

    const Limits& limits() const { return m_limits; }

private:
    // Each hash takes memLimit bytes; at most this many run at once, so that a
    // burst of logins cannot take the machine's memory.
    static constexpr std::ptrdiff_t kConcurrentHashes = 4;
    using Slots = std::counting_semaphore<kConcurrentHashes>;
    class Slot;

    Limits m_limits;
    std::unique_ptr<Slots> m_slots;
    QByteArray m_dummyHash;
};

} // namespace corvane::server
