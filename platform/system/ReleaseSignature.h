#pragma once
// Signed releases: every release program file comes with a detached Ed25519
// signature (libsodium's crypto_sign_detached, the 64 signature bytes as they
// are) in a file of the same name with ".sig" appended. Installations hold
// the release public key; only the holder of the secret key can sign.
//
// Key texts are base64 of the raw key bytes: 32 for a public key, 64 for a
// secret key (libsodium's seed-and-public-key form).
#include "platform/Exception.h"

#include <QByteArray>
#include <QString>

namespace corvane::sys {

class ReleaseSignatureError : public Exception
{
public:
    using Exception::Exception;
};

struct ReleaseKeyPair
{
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes
};

class ReleaseSignature
{
public:
    static constexpr qsizetype SignatureBytes = 64;
    static constexpr qsizetype PublicKeyBytes = 32;
    static constexpr qsizetype SecretKeyBytes = 64;

    static ReleaseKeyPair generateKeyPair();
    // The public half of a secret key.
    static QByteArray publicKeyOf(const QByteArray& secretKey);

    // Base64 key texts. parse...() raise ReleaseSignatureError for a text that
    // is not a key of the right size.
    static QString keyText(const QByteArray& key);
    static QByteArray parsePublicKey(const QString& text);
    static QByteArray parseSecretKey(const QString& text);

    // The signature of `data`.
    static QByteArray sign(const QByteArray& data, const QByteArray& secretKey);
    // Whether `signature` is the signature of the whole of `data` by the
    // holder of the secret half of `publicKey`. False for a signature or key
    // of the wrong size.
    static bool verify(
        const unsigned char* data, qint64 size, const QByteArray& signature, const QByteArray& publicKey);
    static bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);
    // The same for the whole contents of a file, read through a memory map.
    // False when the file cannot be read.
    static bool verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey);
};

} // namespace corvane::sys
