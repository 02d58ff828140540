#pragma once
// Settings of the installation: the addresses the client uses and the default
// sender name. They live in "CVSMS.install.ini" (beside the program in a
// portable folder, else found as corvane::sys::DataFolder says), apart from
// the user's "CVSMS.ini" (whose absence means a first run), and are read once
// at start-up. Absent keys take the defaults below.
//
//   [Installation]
//   ServiceURL=http://127.0.0.1:8099/bin     the service endpoint
//   CACertificate=                            PEM file of an extra trusted CA (a self-signed service)
//   UpdateURL=                                download address of the new client program file
//   HelpURL=                                  online help page (default: the installed help index)
//   BuyCreditURL=                             credit purchase page
//   DefaultSender=CorvaneSMS                  sender name when none is given
//   WebSite=, SupportEmail=, Telephone=       the about box's contact lines
//   ReleasePublicKey=                         key that releases are signed with (read by the updater)
//   Proxy=                                    proxy URL ("http://proxy:3128"); empty: the
//                                             environment's (http_proxy, https_proxy,
//                                             no_proxy); "direct": none
//   NoProxy=                                  hosts reached without the proxy
//   ProxyUser=, ProxyPassword=                proxy authentication; the password in its
//                                             protected form ("cvp1:..."), or plain in a
//                                             file that only its owner may read
//   WireCodePage=UTF-8                        code page of the texts exchanged with the
//                                             service: UTF-8 or Windows-1252
#include "platform/rpc/WireText.h"

#include <QString>

namespace corvane::sys {
class DataFolder;
}

namespace corvane::shell {

struct InstallSettings
{
    static constexpr const char* FileName = "CVSMS.install.ini";
    static constexpr const char* Section = "Installation";

    QString serviceUrl;
    QString caCertificate; // absolute path, or empty
    QString updateUrl;
    QString helpUrl;
    QString buyCreditUrl;
    QString defaultSender;
    QString webSite;
    QString supportEmail;
    QString telephone;
    QString proxy;
    QString noProxy;
    QString proxyUser;
    QString proxyPassword; // plain text (unprotected when read)
    corvane::rpc::WireCodePage wireCodePage = corvane::rpc::WireCodePage::Utf8;

    // The folders of the installation; empty means the data folder (the
    // portable layout, where all three are one).
    QString programDir; // the program file and, in a portable folder, the updater
    QString sharedDir; // read-only defaults: the help topics
    // Whether the program updates itself through the updater. A build for a
    // system package (CORVANE_PACKAGED) leaves updates to the package manager.
    bool selfUpdate = SelfUpdateBuild;

#ifdef CORVANE_PACKAGED
    static constexpr bool SelfUpdateBuild = false;
#else
    static constexpr bool SelfUpdateBuild = true;
#endif

    // Reads the file in programDir (a missing file gives the defaults). A
    // relative CACertificate path is taken relative to programDir.
    static InstallSettings load(const QString& programDir);
    // Reads the installation settings file that `folder` names; the help
    // topics come from its shared folder.
    static InstallSettings load(const corvane::sys::DataFolder& folder);
    static InstallSettings defaults(const QString& programDir);
};

// The longest default sender name the service accepts.
constexpr int MaxSenderNameLength = 11;

} // namespace corvane::shell
