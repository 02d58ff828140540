/*
 * Encrypts and decrypts single string values with a secret key kept in a per-user file. protect()
 * and unprotect() each start libsodium, then loadKey() checks the key's folder and file (type,
 * owner, mode, size) and reads the key into a Key that wipes itself when it goes out of scope.
 * Only protect() lets a missing key be made, by createKeyFile(), and concurrent processes settle
 * on one key through a temporary file and link(). A protected text is Prefix plus the base64 of
 * nonce, MAC and ciphertext, and unprotect() accepts only that exact canonical form.
 */
#include "platform/system/ProtectedValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::sys {

namespace {

// The sizes come from libsodium itself, so every buffer matches what crypto_secretbox expects.
constexpr qsizetype kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr qsizetype kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr qsizetype kMacBytes = crypto_secretbox_MACBYTES;

QString translated(const char* text)
{
    return QCoreApplication::translate("corvane::sys::ProtectedValue", text);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The key, wiped from memory when it goes out of scope.
struct Key
{
    std::array<unsigned char, kKeyBytes> bytes {};
    Key() = default;
    // Copying is deleted so the key bytes are never duplicated into a second Key.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // sodium_memzero is used because a plain memset just before destruction may be removed by the
    // compiler.
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

void initSodium()
{
    // sodium_init returns 0 on first success and 1 when already started, so only a negative result
    // is a failure and calling it before every use costs nothing.
    if (sodium_init() < 0)
        throw ProtectedValueError(translated(QT_TRANSLATE_NOOP(
            "corvane::sys::ProtectedValue", "The encryption library cannot be initialised.")));
}

class Fd
{
public:
    // Takes ownership of the descriptor; a negative one, from a failed open, is held but never
    // closed.
    explicit Fd(int fd)
        : m_fd(fd)
    { }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool writeAll(int fd, const unsigned char* data, size_t size)
{
    // write() may take fewer bytes than asked; the loop resumes where it stopped, retries on EINTR
    // and fails on any other error or a zero-byte write.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Creates a new random key file, atomically: the key is written to a private
// temporary file that is then linked under the final name. When another
// process got there first, its key stays and is the one used.
void createKeyFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Only a missing folder is made here; an existing one is left for checkKeyFolder() to judge.
    if (!QFileInfo::exists(folder)) {
        // The folder of the key is the user's alone: 0700.
        const QFileInfo folderInfo(folder);
        const QDir parent = folderInfo.absoluteDir();
        // mkpath makes the parents with default modes, then the key's own folder is made with
        // owner-only permissions, so it is 0700 from the start.
        if (!parent.mkpath(u"."_s)
            || !parent.mkdir(folderInfo.fileName(),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            throw ProtectedValueError(translated(
                QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue", "Unable to create the folder %1."))
                                          .arg(native(folder)));
    }

    // mkostemp replaces the six X's in place with a unique suffix, which is why temp is a writable
    // copy of the name.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const Fd fd(::mkostemp(temp.data(), O_CLOEXEC)); // mode 0600
    if (fd.get() < 0)
        throw ProtectedValueError(
            translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue", "Unable to create the key file %1."))
                .arg(native(path)));
    Key key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    // The key reaches the disk through fsync before it gets its final name, so the final name
    // never points at an empty or short key after a crash.
    const bool written = writeAll(fd.get(), key.bytes.data(), key.bytes.size()) && ::fsync(fd.get()) == 0;
    // link() fails with EEXIST when another process linked its key first; that counts as success,
    // and loadKey() then reads that other key, so both processes end up with the same one.
    const bool linked
        = written && (::link(temp.constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST);
    ::unlink(temp.constData());
    if (!linked)
        throw ProtectedValueError(
            translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue", "Unable to create the key file %1."))
                .arg(native(path)));
}

// The folder of the key must be the user's and closed to others: whoever may
// change it may replace the key.
void checkKeyFolder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    struct stat st
    {
    };
    // stat follows symbolic links, so a link to a folder is judged by the folder it points to.
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return; // missing: made with mode 0700 when the key is created
    if (!S_ISDIR(st.st_mode))
        throw ProtectedValueError(translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue",
                                      "The key folder %1 is not a folder. Remove it and enter the password again."))
                                      .arg(native(folder)));
    if (st.st_uid != ::geteuid())
        throw ProtectedValueError(
            translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue",
                           "The key folder %1 is not used because it belongs to another user. "
                           "Remove it and enter the password again."))
                .arg(native(folder)));
    // 077 covers every group and other permission bit; any one of them refuses the folder.
    if ((st.st_mode & 077) != 0)
        throw ProtectedValueError(
            translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue",
                           "The key folder %1 is not used because other users may read or change it. "
                           "Give it mode 0700, or remove it and enter the password again."))
                .arg(native(folder)));
}

void loadKey(const QString& path, bool create, Key& key)
{
    checkKeyFolder(path);
    const QByteArray name = QFile::encodeName(path);
    // Opened without waiting: a named pipe or a device in the key's place
    // must not hold the program up; it is refused below.
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // O_NOFOLLOW makes opening a symbolic link fail instead of reading its target.
    int fd = ::open(name.constData(), flags);
    // Only a missing file leads to creation, and only when allowed; the open is then retried, so
    // the checks below also apply to a newly made key.
    if (fd < 0 && errno == ENOENT && create) {
        createKeyFile(path);
        fd = ::open(name.constData(), flags);
    }
    if (fd < 0) {
        // errno still holds the failure of the last open(), so ENOENT here means the file is
        // missing and was not to be created.
        if (errno == ENOENT)
            throw ProtectedValueError(
                translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue",
                               "The protected value cannot be read: its key file %1 is missing."))
                    .arg(native(path)));
        throw ProtectedValueError(
            translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue", "Unable to open the key file %1."))
                .arg(native(path)));
    }
    const Fd file(fd);

    struct stat st
    {
    };
    // fstat on the open descriptor checks the very file that will be read, not whatever the name
    // points to by then.
    if (::fstat(fd, &st) != 0)
        throw ProtectedValueError(
            translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue", "Unable to read the key file %1."))
                .arg(native(path)));
    if (S_ISDIR(st.st_mode))
        throw ProtectedValueError(translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue",
                                      "The key file %1 is a folder, not a file. "
                                      "Remove it and enter the password again."))
                                      .arg(native(path)));
    if (!S_ISREG(st.st_mode))
        throw ProtectedValueError(translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue",
                                      "The key file %1 is not an ordinary file. "
                                      "Remove it and enter the password again."))
                                      .arg(native(path)));
    if (st.st_uid != ::geteuid())
        throw ProtectedValueError(
            translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue",
                           "The key file %1 is not used because it belongs to another user. "
                           "Remove it and enter the password again."))
                .arg(native(path)));
    // A regular file: reads need no special mode.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // As with the folder, any group or other permission bit makes the key unusable.
    if ((st.st_mode & 077) != 0)
        throw ProtectedValueError(
            translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue",
                           "The key file %1 is not used because other users may read or change it. "
                           "Give it mode 0600, or remove it and enter the password again."))
                .arg(native(path)));
    // The file must hold exactly kKeyBytes; a shorter or longer one is refused before anything is
    // read.
    if (st.st_size != kKeyBytes)
        throw ProtectedValueError(
            translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue", "The key file %1 is damaged."))
                .arg(native(path)));

    size_t got = 0;
    // Reads may come in pieces; the loop fills the key, retries on EINTR and throws on an error or
    // an early end of file.
    while (got < key.bytes.size()) {
        const ssize_t n = ::read(fd, key.bytes.data() + got, key.bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw ProtectedValueError(translated(
                QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue", "Unable to read the key file %1."))
                                          .arg(native(path)));
        got += size_t(n);
    }
}

} // namespace

// The path is made absolute once, so a later change of the working directory does not move the
// key.
ProtectedValue::ProtectedValue(QString keyFile)
    : m_keyFile(QFileInfo(keyFile).absoluteFilePath())
{ }

QString ProtectedValue::defaultKeyFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/corvane-sms/value.key"_s;
}

QString ProtectedValue::protect(const QString& plain) const
{
    initSodium();
    Key key;
    // create is true here: the first protect() makes the key that later unprotect() calls read.
    loadKey(m_keyFile, true, key);

    QByteArray message = plain.toUtf8();
    // Layout: nonce, then crypto_secretbox_easy's output of MAC followed by ciphertext; a 5-byte
    // UTF-8 text gives 24 + 16 + 5 = 45 bytes.
    QByteArray sealed(kNonceBytes + kMacBytes + message.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh random nonce per call is what makes two protections of the same text differ.
    randombytes_buf(out, kNonceBytes);
    crypto_secretbox_easy(out + kNonceBytes, reinterpret_cast<const unsigned char*>(message.constData()),
        static_cast<unsigned long long>(message.size()), out, key.bytes.data());
    // The UTF-8 copy of the plain text is wiped once sealed; the caller's QString is left as it
    // is.
    sodium_memzero(message.data(), size_t(message.size()));
    return Prefix + QString::fromLatin1(sealed.toBase64());
}

QString ProtectedValue::unprotect(const QString& text) const
{
    // Text without the prefix passes through without starting libsodium or reading a key.
    if (!isProtected(text))
        return text;
    initSodium();

    const QString damaged = translated(QT_TRANSLATE_NOOP("corvane::sys::ProtectedValue",
        "The protected value cannot be read: it is damaged or was protected "
        "with another key."));
    // Characters outside Latin-1 become '?' in toLatin1() and then fail the strict base64 decode.
    const QByteArray encoded = text.mid(Prefix.size()).toLatin1();
    const auto result = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray* decoded = &result.decoded;
    // Only the canonical text of some bytes is accepted, so no two texts are the same value.
    if (!result || decoded->size() < kNonceBytes + kMacBytes || decoded->toBase64() != encoded)
        throw ProtectedValueError(damaged);

    Key key;
    // create is false, so unprotect() without a key reports a missing key file instead of making a
    // new key that could never open the value.
    loadKey(m_keyFile, false, key);
    const auto* in = reinterpret_cast<const unsigned char*>(decoded->constData());
    // The plain text is as long as the decoded bytes minus nonce and MAC; the size check above
    // keeps this at zero or more.
    QByteArray message(decoded->size() - kNonceBytes - kMacBytes, Qt::Uninitialized);
    // Fails whenever the MAC does not match, whether the key is another one or a byte was changed,
    // and both cases are reported as damaged.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()), in + kNonceBytes,
            static_cast<unsigned long long>(decoded->size() - kNonceBytes), in, key.bytes.data())
        != 0)
        throw ProtectedValueError(damaged);

    QStringDecoder utf8(QStringConverter::Utf8);
    // The QString is built before the buffer is wiped, and invalid UTF-8 is reported only after
    // the wipe, so the plain bytes do not outlive the check.
    QString plain = utf8.decode(message);
    sodium_memzero(message.data(), size_t(message.size()));
    if (utf8.hasError())
        throw ProtectedValueError(damaged);
    return plain;
}

} // namespace corvane::sys
