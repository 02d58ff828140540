#pragma once
// Values kept protected in a settings file (the stored password): encrypted
// with libsodium's secretbox (XSalsa20-Poly1305) under a key that belongs to
// the user, in a key file created with mode 0600 in a 0700 folder of the
// user's configuration folder. Each value gets a random nonce, so equal texts
// protect to different values.
//
// The protected form is the prefix "cvp1:" followed by the base64 text of
// nonce + ciphertext; anything without the prefix is a plain value, which
// unprotect() returns unchanged so that files that hold a plain password keep
// working until the value is saved again.
//
// A key file that is not a regular file of the user, or that other users may
// read or change, is refused rather than used, since anyone who can read it
// can read every value protected with it.
#include "platform/Exception.h"

#include <QString>

namespace corvane::sys {

// Raised when a value cannot be protected or unprotected: missing or unusable
// key file, damaged value, or a value protected with another key.
class ProtectedValueError : public Exception
{
public:
    using Exception::Exception;
};

class ProtectedValue
{
public:
    static constexpr QLatin1StringView Prefix { "cvp1:" };

    // `keyFile` is the key's path; by default defaultKeyFile().
    explicit ProtectedValue(QString keyFile = defaultKeyFile());

    // "<generic configuration folder>/corvane-sms/value.key".
    static QString defaultKeyFile();
    const QString& keyFile() const { return m_keyFile; }

    static bool isProtected(const QString& text) { return text.startsWith(Prefix); }

    // The protected form of `plain`; creates the key file when there is none yet.
    QString protect(const QString& plain) const;
    // The plain text of a protected value; a plain value comes back unchanged.
    // Never creates a key file.
    QString unprotect(const QString& text) const;

private:
    QString m_keyFile;
};

} // namespace corvane::sys
