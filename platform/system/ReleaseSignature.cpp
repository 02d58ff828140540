/*
 * Makes, signs with and checks Ed25519 release keys through libsodium's crypto_sign functions.
 * Keys travel as base64 text: keyText() writes it, and parsePublicKey() and parseSecretKey() read
 * it back with the exact byte length checked. Signatures are detached, so the signed data or file
 * stays unchanged and the signature is kept apart. Key and signing calls throw
 * ReleaseSignatureError on bad input, while the verify calls just return false.
 */
#include "platform/system/ReleaseSignature.h"

#include <QCoreApplication>
#include <QFile>

#include <sodium.h>

namespace corvane::sys {

namespace {

// The public sizes must equal libsodium's, since every buffer is sized by them and handed to
// crypto_sign directly.
static_assert(ReleaseSignature::SignatureBytes == crypto_sign_BYTES);
static_assert(ReleaseSignature::PublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(ReleaseSignature::SecretKeyBytes == crypto_sign_SECRETKEYBYTES);

void initialiseSodium()
{
    if (::sodium_init() < 0)
        throw ReleaseSignatureError(QCoreApplication::translate(
            "corvane::sys::ReleaseSignature", "The cryptography library cannot start."));
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

QByteArray parseKey(const QString& text, qsizetype size)
{
    // Surrounding whitespace is trimmed, but any invalid character inside the text aborts the
    // decode.
    const auto decoded = QByteArray::fromBase64Encoding(
        text.trimmed().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // A wrong length is refused too, such as a valid public key given where a secret key is
    // expected.
    if (!decoded || decoded.decoded.size() != size)
        throw ReleaseSignatureError(
            QCoreApplication::translate("corvane::sys::ReleaseSignature", "This is not a release key."));
    return decoded.decoded;
}

} // namespace

ReleaseKeyPair ReleaseSignature::generateKeyPair()
{
    initialiseSodium();
    ReleaseKeyPair pair;
    pair.publicKey.resize(PublicKeyBytes);
    pair.secretKey.resize(SecretKeyBytes);
    ::crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
        reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

QByteArray ReleaseSignature::publicKeyOf(const QByteArray& secretKey)
{
    // libsodium reads exactly SecretKeyBytes from this buffer, so its size is checked before any
    // call.
    if (secretKey.size() != SecretKeyBytes)
        throw ReleaseSignatureError(
            QCoreApplication::translate("corvane::sys::ReleaseSignature", "This is not a release key."));
    initialiseSodium();
    // A libsodium Ed25519 secret key carries its public key, which is copied out here.
    QByteArray publicKey(PublicKeyBytes, '\0');
    ::crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()), bytes(secretKey));
    return publicKey;
}

QString ReleaseSignature::keyText(const QByteArray& key)
{
    return QString::fromLatin1(key.toBase64());
}

QByteArray ReleaseSignature::parsePublicKey(const QString& text)
{
    return parseKey(text, PublicKeyBytes);
}

QByteArray ReleaseSignature::parseSecretKey(const QString& text)
{
    return parseKey(text, SecretKeyBytes);
}

QByteArray ReleaseSignature::sign(const QByteArray& data, const QByteArray& secretKey)
{
    if (secretKey.size() != SecretKeyBytes)
        throw ReleaseSignatureError(
            QCoreApplication::translate("corvane::sys::ReleaseSignature", "This is not a release key."));
    initialiseSodium();
    QByteArray signature(SignatureBytes, '\0');
    ::crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, bytes(data),
        static_cast<unsigned long long>(data.size()), bytes(secretKey));
    return signature;
}

bool ReleaseSignature::verify(
    const unsigned char* data, qint64 size, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != SignatureBytes || publicKey.size() != PublicKeyBytes || size < 0)
        return false;
    // Unlike the other calls, a library that cannot start makes verification fail instead of
    // throwing.
    if (::sodium_init() < 0)
        return false;
    // A null pointer with size 0 is replaced by a real address, so libsodium is never handed null
    // data.
    static const unsigned char empty = 0;
    return ::crypto_sign_verify_detached(bytes(signature), data ? data : &empty,
               static_cast<unsigned long long>(size), bytes(publicKey))
        == 0;
}

bool ReleaseSignature::verify(
    const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    return verify(bytes(data), data.size(), signature, publicKey);
}

bool ReleaseSignature::verifyFile(
    const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // An empty file cannot be mapped, so it is verified directly as empty data.
    if (size == 0)
        return verify(nullptr, 0, signature, publicKey);
    const uchar* mapped = file.map(0, size);
    // When mapping fails, the whole file is read into memory and verified from there.
    if (!mapped)
        return verify(file.readAll(), signature, publicKey);
    const bool good = verify(mapped, size, signature, publicKey);
    file.unmap(const_cast<uchar*>(mapped));
    return good;
}

} // namespace corvane::sys
