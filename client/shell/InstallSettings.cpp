/*
 * Builds the installation settings by laying the values of the install file's section over fixed
 * defaults. Both load overloads start from defaults and call readFile; they differ only in which
 * file is read and which folder a relative CA certificate path is resolved against. readFile also
 * decides whether the proxy password may be used and unprotects it, maps the code page name, and
 * cuts the default sender to the service's limit.
 */
#include "client/shell/InstallSettings.h"

#include "client/shell/HelpTopics.h"
#include "platform/system/DataFolder.h"
#include "platform/system/IniFile.h"
#include "platform/system/ProtectedValue.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace corvane::shell {

InstallSettings InstallSettings::defaults(const QString& programDir)
{
    InstallSettings s;
    s.serviceUrl = u"http://127.0.0.1:8099/bin"_s;
    // The help default is the locally installed help index, given as a file URL.
    s.helpUrl = QUrl::fromLocalFile(helpIndexPath(programDir)).toString();
    s.defaultSender = u"CorvaneSMS"_s;
    s.webSite = u"https://corvane.example/sms"_s;
    s.supportEmail = u"support@corvane.example"_s;
    s.telephone = u"+44 20 7946 0000"_s;
    return s;
}

namespace {

// Reads `file` over `s`; relative paths in it are taken relative to `baseDir`.
void readFile(InstallSettings& s, const QString& file, const QString& baseDir);

} // namespace

InstallSettings InstallSettings::load(const QString& programDir)
{
    InstallSettings s = defaults(programDir);
    readFile(s, QDir(programDir).filePath(QLatin1String(FileName)), programDir);
    return s;
}

InstallSettings InstallSettings::load(const corvane::sys::DataFolder& folder)
{
    // The help index default is looked up in the shared folder, where the help topics are
    // installed.
    InstallSettings s = defaults(folder.sharedDir());
    // In a portable layout programDir and sharedDir stay empty, which stands for the data folder.
    if (!folder.isPortable()) {
        s.programDir = folder.programDir();
        s.sharedDir = folder.sharedDir();
    }
    // A relative CA certificate path is resolved against the folder that holds the settings file.
    readFile(s, folder.installSettingsFile(), QFileInfo(folder.installSettingsFile()).absolutePath());
    return s;
}

namespace {

void readFile(InstallSettings& s, const QString& file, const QString& baseDir)
{
    const corvane::sys::IniFile ini(file);
    // A missing file leaves every default in place.
    if (!ini.exists())
        return;
    const QString section = QLatin1String(InstallSettings::Section);
    // Values are trimmed, and an empty or blank value keeps the default instead of clearing it.
    const auto read = [&](const char* key, QString& target) {
        const QString value = ini.readString(section, QLatin1String(key)).trimmed();
        if (!value.isEmpty())
            target = value;
    };
    read("ServiceURL", s.serviceUrl);
    read("CACertificate", s.caCertificate);
    read("UpdateURL", s.updateUrl);
    read("HelpURL", s.helpUrl);
    read("BuyCreditURL", s.buyCreditUrl);
    read("DefaultSender", s.defaultSender);
    read("WebSite", s.webSite);
    read("SupportEmail", s.supportEmail);
    read("Telephone", s.telephone);
    read("Proxy", s.proxy);
    read("NoProxy", s.noProxy);
    read("ProxyUser", s.proxyUser);
    // The password is read as is, without trimming and without the empty check that read applies.
    s.proxyPassword = ini.readString(section, u"ProxyPassword"_s);
    // A password written plainly is taken only from a file that no one else may
    // read, as .netrc is.
    const QFile::Permissions othersRead = QFile::ReadGroup | QFile::ReadOther;
    // Only a non-empty plain password is dropped when the group or others may read the file; a
    // protected value passes whatever the file's permissions.
    if (!s.proxyPassword.isEmpty() && !corvane::sys::ProtectedValue::isProtected(s.proxyPassword)
        && (QFile::permissions(file) & othersRead)) {
        qWarning().noquote() << "The plain ProxyPassword is ignored: the installation settings file may be read by "
                                "other users. Protect the value or make the file readable by its owner only.";
        s.proxyPassword.clear();
    }
    // A failed unprotect clears the password, so the protected text is never sent as the password
    // itself.
    if (corvane::sys::ProtectedValue::isProtected(s.proxyPassword)) {
        try {
            s.proxyPassword = corvane::sys::ProtectedValue().unprotect(s.proxyPassword);
        } catch (const corvane::sys::ProtectedValueError& e) {
            qWarning().noquote() << "The proxy password of the installation cannot be read:" << e.message();
            s.proxyPassword.clear();
        }
    }
    QString codePage;
    read("WireCodePage", codePage);
    if (!codePage.isEmpty()) {
        // An unknown name leaves wireCodePage at its default of UTF-8.
        if (const auto page = corvane::rpc::wireCodePageFromName(codePage))
            s.wireCodePage = *page;
        else
            qWarning().noquote() << "Unknown WireCodePage" << codePage << "in the installation settings; UTF-8 is used.";
    }
    // QDir::absoluteFilePath keeps an absolute path unchanged and prefixes a relative one with
    // baseDir.
    if (!s.caCertificate.isEmpty())
        s.caCertificate = QDir(baseDir).absoluteFilePath(s.caCertificate);
    // The service accepts sender names of at most eleven characters.
    s.defaultSender.truncate(MaxSenderNameLength);
}

} // namespace

} // namespace corvane::shell
