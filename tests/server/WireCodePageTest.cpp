// Text with letters outside ASCII, both ways between the client's proxies and
// the reference service, with both sides set to each wire code page, and what a
// mismatch does.
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "platform/rpc/HttpChannel.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::server;
using corvane::rpc::WireCodePage;
using corvane::server::test::TestService;

namespace {

struct Exchange
{
    QString storedForename;   // what the service stored of the sign-up
    QString serverMsg;        // what the client read of the login's message
};

Exchange signUpAndLogIn(WireCodePage clientPage, WireCodePage servicePage, const QString& forename,
                        const QString& loginMessage)
{
    TestService service([&](ServerConfig& c) {
        c.dispatch.message.codePage = servicePage;
        c.service.loginMessage = loginMessage;
    });
    corvane::rpc::BinMessage message;
    message.options().codePage = clientPage;
    corvane::rpc::HttpChannelSettings settings;
    settings.targetUrl = service.url();
    settings.proxy = u"direct"_s;
    corvane::rpc::HttpChannel channel(settings);
    TRORemoteService login(u"LoginService"_s, &message, &channel);

    QString serverMsg;
    QString errMsg;
    EXPECT_TRUE(login.asLoginService()->RegisterNewUser(forename, u"Lee"_s, u"zoe"_s, u"pw"_s, u"z@example.org"_s,
                                                        u"0771"_s, serverMsg, errMsg))
        << errMsg.toStdString();
    qint32 credit = 0;
    bool demo = false;
    EXPECT_TRUE(login.asLoginService()->Login(u"zoe"_s, u"pw"_s, credit, demo, serverMsg));
    const std::optional<AccountRecord> account = service.host->store().account(u"zoe"_s);
    return Exchange{account ? account->forename : QString(), serverMsg};
}

TEST(WireCodePage, greekAndAccentedText_travelBothWaysInEachCodePage)
{
    RegisterCVSMSLibrary();
    const QString greek = u"Καλημέρα Ζωή"_s;
    const QString accented = u"Zoë Müller-Façade €5"_s;
    const QString welcome = u"Bienvenue à bord, señor — Καλώς ήρθατε"_s;

    // UTF-8 on both sides (the default): every script arrives as typed.
    for (const QString& name : {greek, accented}) {
        const Exchange x = signUpAndLogIn(WireCodePage::Utf8, WireCodePage::Utf8, name, welcome);
        EXPECT_EQ(x.storedForename, name);
        EXPECT_EQ(x.serverMsg, welcome);
    }

    // Windows-1252 on both sides (a legacy service): Western text arrives as
    // typed; letters the code page lacks become "?".
    const Exchange western = signUpAndLogIn(WireCodePage::Windows1252, WireCodePage::Windows1252, accented,
                                            u"Bienvenue à bord, señor"_s);
    EXPECT_EQ(western.storedForename, accented);
    EXPECT_EQ(western.serverMsg, u"Bienvenue à bord, señor"_s);
    const Exchange lossy = signUpAndLogIn(WireCodePage::Windows1252, WireCodePage::Windows1252, greek, welcome);
    EXPECT_EQ(lossy.storedForename, u"???????? ???"_s);
    EXPECT_EQ(lossy.serverMsg, u"Bienvenue à bord, señor — ????? ??????"_s);

    // A client left at UTF-8 against a Windows-1252 service garbles the text:
    // the reason the code page is a setting.
    const Exchange mismatch = signUpAndLogIn(WireCodePage::Utf8, WireCodePage::Windows1252, accented, welcome);
    EXPECT_EQ(mismatch.storedForename, u"ZoÃ« MÃ¼ller-FaÃ§ade â‚¬5"_s);
}

} // namespace
