// One remote call's time through the client's proxy (encode, our HTTP channel,
// decode) against the same request bytes posted by bare libcurl, one client on
// loopback to a local reference service. Target ratio: at most 1.2.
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
#include <cstring>
#include <curl/curl.h>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using namespace corvane;

namespace {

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

// Microseconds per call, the median of `runs` calls after a warm-up.
double curlCalls(const std::string& url, const QByteArray& body, int runs)
{
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    headers = curl_slist_append(headers, "Expect:");
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_perform(curl);   // warm-up: connects
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        reply.clear();
        QElapsedTimer t;
        t.start();
        const CURLcode rc = curl_easy_perform(curl);
        times.push_back(double(t.nsecsElapsed()) / 1e3);
        if (rc != CURLE_OK)
            std::fprintf(stderr, "curl: %s\n", curl_easy_strerror(rc));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return median(times);
}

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
    session->CurrentCredit();   // warm-up
    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        session->CurrentCredit();
        ours.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    const QByteArray request = recorder.last;
    // The channel alone, posting the same bytes: the transport without the
    // proxy's encoding and decoding.
    std::vector<double> transport;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        channel.dispatch(request);
        transport.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    const double reference = curlCalls(host.httpUrl().toString().toStdString(), request, runs);
    const double oursMedian = median(ours);
    const double ratio = oursMedian / reference;

    if (json) {
        std::printf("[{\"measure\": \"CurrentCredit call on loopback, median\", \"ours\": %.2f, \"reference\": %.2f, "
                    "\"ratio\": %.3f, \"unit\": \"us\"}]\n",
                    oursMedian, reference, ratio);
        return 0;
    }
    std::printf("One CurrentCredit call to a local reference service, one client, %d calls (median)\n", runs);
    std::printf("%-58s %10s\n", "", "us/call");
    std::printf("%-58s %10.1f\n", "ours: proxy, HTTP channel (libcurl on the event loop)", oursMedian);
    std::printf("%-58s %10.1f\n", "  of which the HTTP channel alone (same request bytes)", median(transport));
    std::printf("%-58s %10.1f\n", "reference: bare libcurl, tuned (reused handle, NODELAY)", reference);
    std::printf("%-58s %10.3f   (target at most 1.2)\n", "ratio", ratio);
    return 0;
}
