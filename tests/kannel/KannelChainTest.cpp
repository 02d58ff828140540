// The reference service in kannel mode, with real bearerbox and smsbox between
// it and the project's test SMS centre, all on loopback, driven through the
// client's own proxies.
#include "tests/kannel/KannelChain.h"

#include "server/ChargeRule.h"
#include "tests/kannel/FakeSmsbox.h"
#include "tests/kannel/ProxyClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::test::KannelChain;
using corvane::test::ProxyClient;
using corvane::test::StatusLog;
using corvane::test::waitFor;

namespace {

constexpr int kFinalWithinMs = 30000;

class KannelChainTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!KannelChain::kannelInstalled())
            return;
        s_chain = new KannelChain(KannelChain::Options {});
    }
    static void TearDownTestSuite()
    {
        delete s_chain;
        s_chain = nullptr;
    }
    void SetUp() override
    {
        if (!s_chain)
            GTEST_SKIP() << "Kannel (bearerbox, smsbox) is not installed: ./dev.sh deps installs it";
        ASSERT_TRUE(s_chain->error().isEmpty()) << qPrintable(s_chain->error());
    }
    static KannelChain& chain() { return *s_chain; }
    // A client of a new account.
    static std::unique_ptr<ProxyClient> newClient()
    {
        static int accounts = 0;
        auto client = std::make_unique<ProxyClient>(chain().serviceUrl());
        EXPECT_TRUE(client->signUpAndLogIn(u"user%1"_s.arg(++accounts)));
        return client;
    }

    static KannelChain* s_chain;
};

KannelChain* KannelChainTest::s_chain = nullptr;

} // namespace

TEST_F(KannelChainTest, statusesFollowTheSmscsReceiptsAndRefusals)
{
    auto client = newClient();
    client->send({ { 1, u"447700900101"_s }, { 2, u"447700900199"_s }, { 3, u"447700900198"_s },
                     { 4, u"447700900197"_s } },
        u"Hello from Corvane"_s);
    StatusLog log(*client);
    ASSERT_TRUE(log.waitForFinal({ 1, 2, 3, 4 }, kFinalWithinMs))
        << qPrintable(log.of(1).join(u' ') + u" | "_s + log.of(2).join(u' ') + u" | "_s + log.of(3).join(u' ')
               + u" | "_s + log.of(4).join(u' '));
    EXPECT_EQ(log.of(1), (QStringList { u"002"_s, u"003"_s, u"004"_s }));
    EXPECT_EQ(log.of(2), (QStringList { u"002"_s, u"009"_s }));
    EXPECT_EQ(log.of(3), (QStringList { u"002"_s, u"003"_s, u"007"_s }));
    EXPECT_EQ(log.of(4), (QStringList { u"002"_s, u"003"_s, u"010"_s }));
    EXPECT_EQ(chain().smsc().textsTo(u"447700900101"_s), QStringList { u"Hello from Corvane"_s });
}
