// cvsms-release: makes the release key and signs client releases.
//   cvsms-release keygen SECRET_KEY_FILE
//   cvsms-release public-key SECRET_KEY_FILE
//   cvsms-release sign SECRET_KEY_FILE RELEASE_FILE [SIGNATURE_FILE]
//   cvsms-release verify PUBLIC_KEY RELEASE_FILE [SIGNATURE_FILE]
#include "platform/system/ReleaseSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using corvane::sys::ReleaseSignature;

namespace {

// Printed to stderr by main whenever the command name or the argument count matches none of the
// four forms, with exit status 2.
const char* const kUsage = "usage: cvsms-release keygen SECRET_KEY_FILE\n"
                           "       cvsms-release public-key SECRET_KEY_FILE\n"
                           "       cvsms-release sign SECRET_KEY_FILE RELEASE_FILE [SIGNATURE_FILE]\n"
                           "       cvsms-release verify PUBLIC_KEY RELEASE_FILE [SIGNATURE_FILE]\n"
                           "The secret key is kept outside the program folder; the public key goes into\n"
                           "ReleasePublicKey of section [Installation] in CVSMS.install.ini. A signature\n"
                           "file is RELEASE_FILE with \".sig\" appended unless one is named.\n";

// Raised for every failure the commands report; main catches it as corvane::Exception, prints its
// message after the tool name and exits with 1.
class Failure : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

// Used only in messages, so paths read in the platform's own separator style.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Returns the parsed secret key only from a regular file owned by the effective user with no group
// or other permission bits, so a key made by keygen with mode 0600 passes.
QByteArray readSecretKey(const QString& path)
{
    struct stat st
    {
    };
    const QByteArray name = QFile::encodeName(path);
    // lstat does not follow links, so a symbolic link to a key is reported as a missing file
    // rather than read through.
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Failure(u"The secret key file %1 does not exist."_s.arg(native(path)));
    // Mask 077 keeps the group and other bits: mode 0600 gives 0 and passes, while 0640 gives 040
    // and is refused.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        throw Failure(u"The secret key file %1 may be read or changed by other users; "
                      "only its owner may have access (chmod 600)."_s.arg(native(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(u"Cannot read the secret key file %1."_s.arg(native(path)));
    // At most 1024 bytes are read; the key text is parsed as Latin-1.
    return ReleaseSignature::parseSecretKey(QString::fromLatin1(file.read(1024)));
}

// Creates a new secret key file and prints only the public key in the ini line form shown in the
// usage text.
int keygen(const QString& path, QTextStream& out)
{
    const corvane::sys::ReleaseKeyPair pair = ReleaseSignature::generateKeyPair();
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the call fail on an existing file and O_NOFOLLOW on a final symbolic link, so
    // an existing key is never overwritten; mode 0600 satisfies readSecretKey's check.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw Failure(u"Cannot create %1 (an existing key is never replaced)."_s.arg(native(path)));
    const QByteArray text = ReleaseSignature::keyText(pair.secretKey).toLatin1() + '\n';
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    const bool closed = ::close(fd) == 0;
    // The partial file is removed so a later keygen, which needs the name to be free, can succeed.
    if (!written || !closed) {
        QFile::remove(path);
        throw Failure(u"Cannot write %1."_s.arg(native(path)));
    }
    out << "ReleasePublicKey=" << ReleaseSignature::keyText(pair.publicKey) << Qt::endl;
    return 0;
}

int sign(const QString& keyPath, const QString& releasePath, QString signaturePath, QTextStream& out)
{
    // A secret key beside the release would ship with it.
    if (QFileInfo(keyPath).absoluteDir() == QFileInfo(releasePath).absoluteDir())
        throw Failure(u"Keep the secret key outside the folder of the release file."_s);
    const QByteArray secretKey = readSecretKey(keyPath);
    QFile release(releasePath);
    if (!release.open(QIODevice::ReadOnly))
        throw Failure(u"Cannot read %1."_s.arg(native(releasePath)));
    const QByteArray data = release.readAll();
    // The whole release is held in memory and signed in one call.
    const QByteArray signature = ReleaseSignature::sign(data, secretKey);
    if (signaturePath.isEmpty())
        signaturePath = releasePath + u".sig"_s;
    // QSaveFile writes to a temporary file and only replaces the signature file on commit, so a
    // failed write leaves any earlier signature as it was.
    QSaveFile file(signaturePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(signature) != signature.size() || !file.commit())
        throw Failure(u"Cannot write %1."_s.arg(native(signaturePath)));
    out << "Signed " << native(releasePath) << " (" << data.size() << " bytes) into " << native(signaturePath)
        << Qt::endl;
    return 0;
}

// The first argument is the key text itself, not a file; a malformed key fails in parsePublicKey.
int verify(const QString& keyText, const QString& releasePath, QString signaturePath, QTextStream& out)
{
    const QByteArray publicKey = ReleaseSignature::parsePublicKey(keyText);
    if (signaturePath.isEmpty())
        signaturePath = releasePath + u".sig"_s;
    QFile file(signaturePath);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(u"Cannot read %1."_s.arg(native(signaturePath)));
    // Only the first 4096 bytes of the signature file are passed; the release is read by path
    // inside verifyFile.
    if (!ReleaseSignature::verifyFile(releasePath, file.read(4096), publicKey))
        throw Failure(u"The signature of %1 does not verify."_s.arg(native(releasePath)));
    out << "Good signature." << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // An empty argument list gives an empty command, which matches nothing and falls through to
    // the usage text.
    const QString command = args.value(0);
    try {
        if (command == u"keygen" && args.size() == 2)
            return keygen(args[1], out);
        if (command == u"public-key" && args.size() == 2) {
            out << "ReleasePublicKey="
                << ReleaseSignature::keyText(ReleaseSignature::publicKeyOf(readSecretKey(args[1])))
                << Qt::endl;
            return 0;
        }
        if (command == u"sign" && (args.size() == 3 || args.size() == 4))
            return sign(args[1], args[2], args.value(3), out);
        if (command == u"verify" && (args.size() == 3 || args.size() == 4))
            return verify(args[1], args[2], args.value(3), out);
    } catch (const corvane::Exception& e) {
        err << "cvsms-release: " << e.message() << Qt::endl;
        return 1;
    }
    err << kUsage;
    return 2;
}
