// One remote call's time through the client's proxy (encode, our HTTP channel,
// decode) against the same request bytes posted by bare libcurl, one client on
// loopback to a local reference service. Target ratio: at most 1.1. The two
// sides run in alternating blocks of 20 calls; the figures are the medians of
// the blocks' times per call, with the lowest and highest ratio of a pair of
// blocks beside them.
//
// The reference is libcurl as a skilled user tunes it: one easy handle reused
// for every call (keep-alive), TCP_NODELAY, no "Expect: 100-continue", the body
// given in memory, the reply written into a reused buffer.
//
// Usage: bench_channel [--runs N] [--json]
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "platform/rpc/HttpChannel.h"
#include "server/ServiceHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <curl/curl.h>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using namespace corvane;

namespace {

constexpr int kBlock = 20;

class RecordingChannel : public rpc::Channel
{
public:
    explicit RecordingChannel(rpc::Channel& inner)
        : m_inner(inner)
    { }
    QByteArray dispatch(const QByteArray& request) override
    {
        last = request;
        return m_inner.dispatch(request);
    }
    QByteArray last;

private:
    rpc::Channel& m_inner;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

size_t keepReply(char* data, size_t size, size_t count, void* userp)
{
    static_cast<std::string*>(userp)->append(data, size * count);
    return size * count;
}

// Bare libcurl as a skilled user tunes it, one handle for the whole run.
class CurlClient
{
public:
    CurlClient(const std::string& url, const QByteArray& body)
        : m_body(body)
    {
        m_curl = curl_easy_init();
        m_headers = curl_slist_append(m_headers, "Content-Type: application/octet-stream");
        m_headers = curl_slist_append(m_headers, "Expect:");
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, m_body.constData());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, keepReply);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_reply);
        curl_easy_setopt(m_curl, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
    }
    ~CurlClient()
    {
        curl_slist_free_all(m_headers);
        curl_easy_cleanup(m_curl);
    }
    void call()
    {
        m_reply.clear();
        const CURLcode rc = curl_easy_perform(m_curl);
        if (rc != CURLE_OK)
            std::fprintf(stderr, "curl: %s\n", curl_easy_strerror(rc));
    }

private:
    QByteArray m_body;
    CURL* m_curl = nullptr;
    curl_slist* m_headers = nullptr;
    std::string m_reply;
};

// Microseconds per call over one block of calls.
double blockUs(int calls, const std::function<void()>& call)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < calls; ++i)
        call();
    return double(t.nsecsElapsed()) / 1e3 / calls;
}

struct Row
{
    const char* measure;
    std::vector<double> ours;       // per block
    std::vector<double> reference;  // per block, taken in turn with ours
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 2000;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(10, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--json") == 0)
            json = true;
    }
    RegisterCVSMSLibrary();
    QTemporaryDir dir;
    server::ServerConfig config;
    config.http.httpPort = 0;
    config.databasePath = dir.path() + u"/bench.db"_s;
    config.passwordLimits = server::PasswordHasher::minimumLimits();
    server::ServiceHost host(config);
    QString error;
    if (!host.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    rpc::BinMessage message;
    rpc::HttpChannelSettings settings;
    settings.targetUrl = host.httpUrl();
    settings.proxy = u"direct"_s;
    rpc::HttpChannel channel(settings);
    RecordingChannel recorder(channel);
    TRORemoteService login(u"LoginService"_s, &message, &recorder);
    const std::shared_ptr<ISessionService> session = CoSessionService::Create(message, recorder);
    QString a;
    QString b;
    login.asLoginService()->RegisterNewUser(u"Bench"_s, u"Mark"_s, u"bench"_s, u"pw"_s, u"b@example.org"_s,
                                            u"0771"_s, a, b);
    qint32 credit = 0;
    bool demo = false;
    if (!login.asLoginService()->Login(u"bench"_s, u"pw"_s, credit, demo, a)) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }

    // CurrentCredit: the smallest call, so that the transport is most of it.
    // Warm-ups connect both sides; then blocks of calls alternate between them,
    // so that a change in the machine's load meets both alike.
    session->CurrentCredit();
    const QByteArray request = recorder.last;
    CurlClient curl(host.httpUrl().toString().toStdString(), request);
    curl.call();
    Row proxyRow { "CurrentCredit through the proxy and channel vs bare libcurl", {}, {} };
    Row channelRow { "  the channel alone (same request bytes) vs bare libcurl", {}, {} };
    const int blocks = std::max(5, runs / kBlock);
    for (int b = 0; b < blocks; ++b) {
        proxyRow.ours.push_back(blockUs(kBlock, [&] { session->CurrentCredit(); }));
        proxyRow.reference.push_back(blockUs(kBlock, [&] { curl.call(); }));
        channelRow.ours.push_back(blockUs(kBlock, [&] { channel.dispatch(request); }));
        channelRow.reference.push_back(blockUs(kBlock, [&] { curl.call(); }));
    }

    const Row* rows[] = { &proxyRow, &channelRow };
    if (json) {
        std::printf("[\n");
        for (size_t i = 0; i < std::size(rows); ++i) {
            const Row& r = *rows[i];
            const double ours = median(r.ours);
            const double reference = median(r.reference);
            std::printf("  {\"measure\": \"%s\", \"ours\": %.2f, \"reference\": %.2f, \"ratio\": %.3f, \"unit\": \"us\"}%s\n",
                r.measure, ours, reference, ours / reference, i + 1 < std::size(rows) ? "," : "");
        }
        std::printf("]\n");
        return 0;
    }
    std::printf("One call to a local reference service, one client: %d blocks of %d calls a side, in turns\n"
                "(reference: bare libcurl, one reused handle, keep-alive, TCP_NODELAY, no Expect, body from memory)\n",
        blocks, kBlock);
    std::printf("%-62s %9s %9s %7s %15s\n", "measure (median of blocks)", "ours us", "ref us", "ratio",
        "block min-max");
    for (const Row* row : rows) {
        const Row& r = *row;
        std::vector<double> ratios;
        for (size_t i = 0; i < r.ours.size(); ++i)
            ratios.push_back(r.ours[i] / r.reference[i]);
        std::sort(ratios.begin(), ratios.end());
        const double ours = median(r.ours);
        const double reference = median(r.reference);
        std::printf("%-62s %9.1f %9.1f %7.3f %7.3f-%-7.3f\n", r.measure, ours, reference, ours / reference,
            ratios.front(), ratios.back());
    }
    std::printf("target: ratio at most 1.1\n");
    return 0;
}
