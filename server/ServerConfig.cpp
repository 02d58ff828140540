/*
 * Loads the service's INI settings file into a ServerConfig, checking each value as it reads it
 * and throwing ConfigError with a message that names the setting at the first fault. The local
 * Reader wraps QSettings: its typed readers all parse the text() of a key, and file settings are
 * resolved against the settings file's folder. load() fills the sections in a fixed order,
 * [server], [store], [accounts], [service], [gateway] and [release], and most keys fall back to
 * the value ServerConfig already holds. It calls loadTls() last, which reads the certificate and
 * key only when an HTTPS port is set. Passwords and secrets are never settings values: each is the
 * first line of its own file, and the callback secret file is created on first use.
 */
#include "server/ServerConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSslCertificate>
#include <QSslKey>

#include <fcntl.h>
#include <libpq-fe.h>
#include <sodium.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::server {

namespace {

// Typed access to "section/key" settings; every typed reader parses the string that text()
// returns, so a value split at commas is joined again before it is parsed.
class Reader
{
public:
    Reader(QSettings& settings, QString folder)
        : m_settings(settings)
        , m_folder(std::move(folder))
    { }

    bool has(const QString& key) const { return m_settings.contains(key); }

    // Text of the key; a value the INI parser split at commas is joined again.
    QString text(const QString& key, const QString& fallback) const
    {
        // An absent key gives the fallback. A key that is present but empty gives an empty string,
        // which integer() and flag() then treat as unset.
        if (!m_settings.contains(key))
            return fallback;
        const QVariant value = m_settings.value(key);
        // The items are joined with ", ", so an unquoted "a,b" comes back as "a, b".
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(u", "_s);
        return value.toString();
    }

    qint64 integer(const QString& key, qint64 fallback, qint64 min, qint64 max) const
    {
        // An empty or absent value returns the fallback unchecked. Any other value must parse
        // completely as a base-10 number within [min, max], both ends included.
        const QString value = text(key, QString()).trimmed();
        if (value.isEmpty())
            return fallback;
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok || number < min || number > max)
            throw ConfigError(u"The setting %1 must be a whole number from %2 to %3, not \"%4\"."_s.arg(key)
                                  .arg(min)
                                  .arg(max)
                                  .arg(value));
        return number;
    }

    bool flag(const QString& key, bool fallback) const
    {
        // The value is trimmed and lower-cased, so "Yes" gives true and "maybe" throws.
        const QString value = text(key, QString()).trimmed().toLower();
        if (value.isEmpty())
            return fallback;
        if (value == u"true" || value == u"yes" || value == u"1" || value == u"on")
            return true;
        if (value == u"false" || value == u"no" || value == u"0" || value == u"off")
            return false;
        throw ConfigError(u"The setting %1 must be true or false, not \"%2\"."_s.arg(key, value));
    }

    std::optional<quint16> port(const QString& key, std::optional<quint16> fallback) const
    {
        // Only an absent key keeps the fallback. An empty value or "off" turns the port off even
        // when the fallback is a port.
        if (!has(key))
            return fallback;
        const QString value = text(key, QString()).trimmed();
        if (value.isEmpty() || value == u"off")
            return std::nullopt;
        // integer() parses the same text again; its fallback 0 cannot be reached here, and 0
        // itself is within the range.
        return quint16(integer(key, 0, 0, 65535));
    }

    // A relative value, and also a relative fallback, is taken from the settings file's folder:
    // "tls/key.pem" beside /etc/cvsms/server.ini becomes /etc/cvsms/tls/key.pem. An absolute path
    // stays as it is.
    QString file(const QString& key, const QString& fallback) const
    {
        const QString value = text(key, fallback).trimmed();
        if (value.isEmpty())
            return {};
        return QDir(m_folder).absoluteFilePath(value);
    }

private:
    QSettings& m_settings;
    QString m_folder;
};

QByteArray readWholeFile(const QString& path, const char* what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(
            u"Cannot read the %1 \"%2\": %3"_s.arg(QLatin1StringView(what), path, file.errorString()));
    return file.readAll();
}

// The first line of a file that holds a password or secret.
QByteArray readSecretFile(const QString& path, const char* what)
{
    const QByteArray data = readWholeFile(path, what);
    // With no newline, indexOf gives -1 and left(-1) returns the whole data, so a one-line file
    // works. trimmed() also drops a trailing '\r'. A blank first line throws.
    const QByteArray line = data.left(data.indexOf('\n')).trimmed();
    if (line.isEmpty())
        throw ConfigError(u"The %1 file \"%2\" is empty."_s.arg(QLatin1StringView(what), path));
    return line;
}

// The libpq connection string of store/conninfo, with store/passfile added.
// A password written into the settings file is refused: it belongs in the
// passfile (mode 0600), which libpq reads itself.
QString postgresConninfo(const QString& conninfo, const QString& passfile)
{
    if (conninfo.isEmpty())
        throw ConfigError(u"The PostgreSQL store needs store/conninfo (for example "
                          "\"host=127.0.0.1 port=5432 dbname=cvsms user=cvsms\")."_s);
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    // On failure libpq may set an error text that must be freed with PQfreemem; a null error text
    // is reported as out of memory.
    if (!options) {
        const QString text = error ? QString::fromUtf8(error).trimmed() : u"out of memory"_s;
        PQfreemem(error);
        throw ConfigError(u"The setting store/conninfo is not a connection string: %1"_s.arg(text));
    }
    bool hasPassword = false;
    // The option array ends at an entry with a null keyword; a password keyword with an empty
    // value does not count as a password.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            hasPassword = true;
    }
    PQconninfoFree(options);
    if (hasPassword)
        throw ConfigError(u"The setting store/conninfo holds a password; put it in a passfile "
                          "(store/passfile, mode 0600) instead."_s);
    if (passfile.isEmpty())
        return conninfo;
    QString quoted = passfile;
    // Backslashes are doubled before quotes are escaped; the other order would double the
    // backslash just added to each quote. A path a'b becomes passfile='a\'b'.
    quoted.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
    return conninfo + u" passfile='"_s + quoted + u"'"_s;
}

// Reads the callback secret; a missing file is made with a new random secret,
// readable by its owner only.
QByteArray callbackSecret(const QString& path)
{
    // Only a missing file is created; an existing file, even an empty one, is read as it is.
    if (!QFileInfo::exists(path)) {
        if (sodium_init() < 0)
            throw ConfigError(u"libsodium cannot be initialised."_s);
        unsigned char random[32];
        // The 32 random bytes become 64 hex characters plus a newline, well above the 16-character
        // minimum checked below.
        randombytes_buf(random, sizeof random);
        const QByteArray secret
            = QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex() + '\n';
        // O_EXCL makes the call fail instead of overwriting when the file appeared after the
        // exists() check; the mode 0600 applies only to a newly created file. A short write also
        // counts as failure.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::write(fd, secret.constData(), std::size_t(secret.size())) != secret.size()) {
            if (fd >= 0)
                ::close(fd);
            throw ConfigError(u"Cannot create the callback secret file \"%1\"."_s.arg(path));
        }
        ::close(fd);
    }
    // A newly written secret is read back too, so both paths return the trimmed first line of the
    // file.
    const QByteArray secret = readSecretFile(path, "callback secret");
    if (secret.size() < 16)
        throw ConfigError(u"The callback secret in \"%1\" is shorter than 16 characters."_s.arg(path));
    return secret;
}

QUrl httpUrl(const Reader& r, const QString& key, const QUrl& fallback)
{
    // Only an absent key keeps the fallback. A key that is present but empty throws, because it
    // has no host.
    if (!r.has(key))
        return fallback;
    const QString text = r.text(key, QString()).trimmed();
    // StrictMode rejects bad characters instead of correcting them. A value such as
    // "localhost:13013" parses with the scheme "localhost" and is refused.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
        throw ConfigError(u"The setting %1 must be an http or https address, not \"%2\"."_s.arg(key, text));
    return url;
}

} // namespace

ServerConfig ServerConfig::load(const QString& path)
{
    const QFileInfo info(path);
    // Checked here because QSettings reports a missing file as an empty file with no error.
    if (!info.isFile() || !info.isReadable())
        throw ConfigError(u"Cannot read the settings file \"%1\"."_s.arg(path));
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw ConfigError(u"The settings file \"%1\" is not valid INI text."_s.arg(path));
    const Reader r(settings, info.absolutePath());

    ServerConfig c;
    // [server]
    const QString address = r.text(u"server/address"_s, u"127.0.0.1"_s).trimmed();
    // "localhost" is the only name accepted, and it maps to the IPv4 loopback address; anything
    // else must be a literal IP address.
    if (address == u"localhost")
        c.http.address = QHostAddress(QHostAddress::LocalHost);
    else if (!c.http.address.setAddress(address))
        throw ConfigError(u"The setting server/address is not an IP address: \"%1\"."_s.arg(address));
    // http_port keeps the port preset in c.http, while https_port defaults to off; either one can
    // be set to "off", but not both.
    c.http.httpPort = r.port(u"server/http_port"_s, c.http.httpPort);
    c.http.httpsPort = r.port(u"server/https_port"_s, std::nullopt);
    if (!c.http.httpPort && !c.http.httpsPort)
        throw ConfigError(u"Both server/http_port and server/https_port are off."_s);
    // Both paths are read even when HTTPS is off; loadTls() checks them only when https_port is
    // set.
    c.tlsCertificateFile = r.file(u"server/tls_certificate"_s, QString());
    c.tlsPrivateKeyFile = r.file(u"server/tls_private_key"_s, QString());
    c.http.endpointPath = r.text(u"server/endpoint"_s, c.http.endpointPath).trimmed();
    c.http.healthPath = r.text(u"server/health_path"_s, u"/health"_s).trimmed();
    // An empty health path is allowed and means there is none; the endpoint path must always begin
    // with "/".
    if (!c.http.healthPath.isEmpty() && !c.http.healthPath.startsWith(u'/'))
        throw ConfigError(u"The setting server/health_path must begin with \"/\" (or be empty for none)."_s);
    if (!c.http.endpointPath.startsWith(u'/'))
        throw ConfigError(u"The setting server/endpoint must begin with \"/\"."_s);
    c.http.maxBodyBytes = r.integer(u"server/max_body_bytes"_s, c.http.maxBodyBytes, 1024, 1LL << 30);
    c.http.maxConnections = int(r.integer(u"server/max_connections"_s, c.http.maxConnections, 1, 4096));
    c.http.idleTimeoutMs = int(r.integer(u"server/idle_timeout_ms"_s, c.http.idleTimeoutMs, 100, 3600000));
    c.http.ioTimeoutMs = int(r.integer(u"server/io_timeout_ms"_s, c.http.ioTimeoutMs, 100, 3600000));
    c.dispatch.exceptionsAs500 = r.flag(u"server/exceptions_as_http_500"_s, c.dispatch.exceptionsAs500);
    // A decoded message may be four times the HTTP body limit: with max_body_bytes 1048576 it may
    // reach 4194304 bytes.
    c.dispatch.message.maxBodySize = c.http.maxBodyBytes * 4;
    c.dispatch.message.decodeBudget = r.integer(
        u"server/max_request_decode_bytes"_s, DispatcherOptions::kDefaultDecodeBudget, 64 * 1024, 1LL << 30);
    c.http.maxConnectionsPerAddress = int(r.integer(u"server/max_connections_per_address"_s, 0, 0, 4096));
    const QString codePage = r.text(u"server/wire_code_page"_s, u"UTF-8"_s).trimmed();
    const std::optional<rpc::WireCodePage> page = rpc::wireCodePageFromName(codePage);
    if (!page)
        throw ConfigError(
            u"The setting server/wire_code_page must be UTF-8 or Windows-1252, not \"%1\"."_s.arg(codePage));
    c.dispatch.message.codePage = *page;

    // [store]
    const QString storeKind = r.text(u"store/kind"_s, u"sqlite"_s).trimmed().toLower();
    // The comparison ignores case. "sqlite" leaves c.storeKind at its preset value, and any other
    // word throws.
    if (storeKind == u"postgresql")
        c.storeKind = StoreKind::Postgresql;
    else if (storeKind != u"sqlite")
        throw ConfigError(u"The setting store/kind must be sqlite or postgresql, not \"%1\"."_s.arg(storeKind));
    // The SQLite path is resolved even when the kind is postgresql.
    c.databasePath = r.file(u"store/database"_s, c.databasePath);
    c.storePoolSize = int(r.integer(u"store/pool_size"_s, c.storePoolSize, 1, 1000));
    // The conninfo is parsed, and a password in it refused, only for PostgreSQL; with SQLite a
    // stray store/conninfo is never checked.
    if (c.storeKind == StoreKind::Postgresql) {
        c.storeConninfo = postgresConninfo(
            r.text(u"store/conninfo"_s, QString()).trimmed(), r.file(u"store/passfile"_s, QString()));
    }

    // [accounts]
    ServiceSettings& s = c.service;
    s.startingCredit = qint32(r.integer(u"accounts/starting_credit"_s, s.startingCredit, 0, 1000000000));
    s.signUpsAreDemo = r.flag(u"accounts/sign_ups_are_demo"_s, s.signUpsAreDemo);
    s.maxCredit = qint32(r.integer(u"accounts/max_credit"_s, s.maxCredit, 1, 2147483647));
    // The setting is in seconds but is kept in milliseconds: the fallback divides the preset by
    // 1000 and the result is multiplied back, so 1800 gives 1800000. 0 is within the range.
    s.sessionIdleTimeoutMs
        = r.integer(u"accounts/session_idle_timeout_s"_s, s.sessionIdleTimeoutMs / 1000, 0, 365LL * 86400)
        * 1000;
    const QString profile = r.text(u"accounts/password_hashing"_s, u"interactive"_s).trimmed().toLower();
    // The profile sets both limits first. password_ops_limit and password_mem_limit can then
    // override either one, and limitsAllowed() checks the final pair.
    if (profile == u"interactive")
        c.passwordLimits = PasswordHasher::interactiveLimits();
    else if (profile == u"minimum")
        c.passwordLimits = PasswordHasher::minimumLimits();
    else
        throw ConfigError(
            u"The setting accounts/password_hashing must be interactive or minimum, not \"%1\"."_s.arg(
                profile));
    c.passwordLimits.opsLimit = quint64(
        r.integer(u"accounts/password_ops_limit"_s, qint64(c.passwordLimits.opsLimit), 1, 1LL << 32));
    c.passwordLimits.memLimit = std::size_t(
        r.integer(u"accounts/password_mem_limit"_s, qint64(c.passwordLimits.memLimit), 1, 1LL << 40));
    if (!PasswordHasher::limitsAllowed(c.passwordLimits))
        throw ConfigError(
            u"The password hashing limits (accounts/password_ops_limit, accounts/password_mem_limit) "
            "are outside what libsodium accepts."_s);

    // [service]
    s.loginMessage = r.text(u"service/login_message"_s, s.loginMessage);
    s.signUpMessage = r.text(u"service/sign_up_message"_s, s.signUpMessage);
    s.releaseExeName = r.text(u"service/release_exe_name"_s, s.releaseExeName).trimmed();
    const QString release = r.text(u"service/release_version"_s, u"0.0.0.0"_s);
    const std::optional<VersionNumber> version = VersionNumber::parse(release);
    if (!version)
        throw ConfigError(
            u"The setting service/release_version must read a.b.c.d, not \"%1\"."_s.arg(release));
    s.releaseVersion = *version;
    s.maxBatchMessages = qint32(r.integer(u"service/max_batch_messages"_s, s.maxBatchMessages, 1, 1000000));
    s.maxMessageParts = qint32(r.integer(u"service/max_message_parts"_s, s.maxMessageParts, 1, 1000));
    // The setting is given in seconds, from 1 second to 7 days, and kept in milliseconds: 30 gives
    // 30000.
    s.statusRedeliveryMs
        = r.integer(u"service/status_redelivery_s"_s, s.statusRedeliveryMs / 1000, 1, 7LL * 86400) * 1000;

    // [gateway]
    s.gateway.queuedMs = r.integer(u"gateway/queued_ms"_s, s.gateway.queuedMs, 0, 30LL * 86400 * 1000);
    // Both gateway timings are given in milliseconds, up to 30 days, unlike the settings above
    // that are given in seconds.
    s.gateway.deliveredMs
        = r.integer(u"gateway/delivered_ms"_s, s.gateway.deliveredMs, 0, 30LL * 86400 * 1000);
    const QString kind = r.text(u"gateway/kind"_s, u"simulator"_s).trimmed().toLower();
    if (kind == u"kannel")
        s.gatewayKind = GatewayKind::Kannel;
    else if (kind != u"simulator")
        throw ConfigError(u"The setting gateway/kind must be simulator or kannel, not \"%1\"."_s.arg(kind));
    // The Kannel settings are read and range-checked for either gateway kind; only the kannel kind
    // requires the user, the password file and the callback secret.
    KannelSettings& k = s.kannel;
    k.sendsmsUrl = httpUrl(r, u"gateway/sendsms_url"_s, k.sendsmsUrl);
    k.user = r.text(u"gateway/sendsms_user"_s, k.user).trimmed();
    k.callbackUrl = httpUrl(r, u"gateway/callback_url"_s, k.callbackUrl);
    // True only when gateway/callback_url is absent, because a present empty value has already
    // thrown in httpUrl().
    k.callbackFollowsListener = r.text(u"gateway/callback_url"_s, QString()).trimmed().isEmpty();
    k.parallelHandOffs = int(r.integer(u"gateway/parallel_hand_offs"_s, k.parallelHandOffs, 1, 256));
    k.handOffBatch = int(r.integer(u"gateway/hand_off_batch"_s, k.handOffBatch, 1, 1000));
    k.retryFirstMs = r.integer(u"gateway/retry_first_ms"_s, k.retryFirstMs, 1, 3600000);
    k.retryMaxMs = r.integer(u"gateway/retry_max_ms"_s, k.retryMaxMs, 1, 24LL * 3600000);
    k.answerTimeoutMs = int(r.integer(u"gateway/sendsms_timeout_ms"_s, k.answerTimeoutMs, 100, 3600000));
    if (s.gatewayKind == GatewayKind::Kannel) {
        if (k.user.isEmpty())
            throw ConfigError(u"The kannel gateway needs gateway/sendsms_user."_s);
        const QString passwordFile = r.file(u"gateway/sendsms_password_file"_s, QString());
        if (passwordFile.isEmpty())
            throw ConfigError(u"The kannel gateway needs gateway/sendsms_password_file."_s);
        k.password = QString::fromUtf8(readSecretFile(passwordFile, "sendsms password"));
        // The default file kannel-callback.secret sits beside the settings file and is created
        // with a new secret when it is missing.
        k.secret = callbackSecret(r.file(u"gateway/callback_secret_file"_s, u"kannel-callback.secret"_s));
        // The comparison ignores case, so a callback path "/API" clashes with the endpoint "/api";
        // an empty path is refused as well.
        if (k.callbackUrl.path().isEmpty()
            || k.callbackUrl.path().compare(c.http.endpointPath, Qt::CaseInsensitive) == 0)
            throw ConfigError(u"The path of gateway/callback_url must differ from server/endpoint."_s);
    }

    // [release]
    c.http.release.urlPath = r.text(u"release/url_path"_s, c.http.release.urlPath).trimmed();
    // An empty url_path is allowed and, like an empty release/file, leaves the release download
    // off.
    if (!c.http.release.urlPath.isEmpty() && !c.http.release.urlPath.startsWith(u'/'))
        throw ConfigError(u"The setting release/url_path must begin with \"/\"."_s);
    c.http.release.file = r.file(u"release/file"_s, QString());
    c.http.release.signatureFile = r.file(u"release/signature"_s, QString());
    c.http.release.bytesPerSecond = r.integer(u"release/bytes_per_second"_s, 0, 0, 1LL << 40);

    // Runs after every other setting has been read, since it needs the HTTPS port and both file
    // paths.
    c.loadTls();
    return c;
}

void ServerConfig::loadTls()
{
    // With no HTTPS port nothing is read, so the certificate settings are ignored for plain HTTP.
    if (!http.httpsPort)
        return;
    if (tlsCertificateFile.isEmpty() || tlsPrivateKeyFile.isEmpty())
        throw ConfigError(u"HTTPS needs server/tls_certificate and server/tls_private_key."_s);
    // Every PEM certificate in the file becomes part of the chain, in file order.
    const QList<QSslCertificate> chain
        = QSslCertificate::fromData(readWholeFile(tlsCertificateFile, "certificate"), QSsl::Pem);
    if (chain.isEmpty())
        throw ConfigError(u"The file \"%1\" holds no PEM certificate."_s.arg(tlsCertificateFile));
    const QByteArray keyData = readWholeFile(tlsPrivateKeyFile, "private key");
    // The key is tried as RSA and then as EC. No passphrase is given, so an encrypted key fails
    // both attempts.
    QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        throw ConfigError(
            u"The file \"%1\" holds no unencrypted PEM private key (RSA or EC)."_s.arg(tlsPrivateKeyFile));
    // Starts from Qt's default configuration, so protocols and ciphers stay at their defaults.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
    http.tls = tls;
}

} // namespace corvane::server
