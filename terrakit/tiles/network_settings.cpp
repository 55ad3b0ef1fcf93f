#include "terrakit/tiles/network_settings.h"

#include <functional>
#include <mutex>

#include "terrakit/core/http_text.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/tile_requests.h"

namespace terrakit {
namespace {

// Basic authorization is sent only for a user name and a password of at least this length.
constexpr size_t kMinCredentialLength = 2;
constexpr int kMillisecondsPerSecond = 1000;

struct SettingsStore {
    std::mutex mutex;
    NetworkSettings settings;
    DownloadThreadControl downloadThreads;
};

SettingsStore& store()
{
    static SettingsStore instance;
    return instance;
}

// The download threads stop, every queued request becomes free to take, and the new number start.
bool restartDownloadThreads(const DownloadThreadControl& threads, int count)
{
    threads.stop();
    releaseTakenRequests();
    return threads.start(count);
}

} // namespace

NetworkSettings networkSettings()
{
    std::lock_guard<std::mutex> lock(store().mutex);
    return store().settings;
}

void setNetworkSettings(const NetworkSettings& settings)
{
    std::lock_guard<std::mutex> lock(store().mutex);
    store().settings = settings;
}

void setBasicProxyAuth(const std::string& text)
{
    std::string encoded = base64Encode(text);
    std::lock_guard<std::mutex> lock(store().mutex);
    store().settings.proxyAuth = std::move(encoded);
}

void setDownloadThreadControl(DownloadThreadControl control)
{
    std::lock_guard<std::mutex> lock(store().mutex);
    store().downloadThreads = std::move(control);
}

int applyInternetSettings(int numThreads, const std::string& proxyHost, bool useProxy, int proxyPort,
    const std::string& user, const std::string& password, int timeoutSeconds, bool keepAlive)
{
    if (numThreads < kMinDownloadThreads || numThreads > kMaxDownloadThreads) {
        logPrintf("Internet settings refused: %d download threads (%d to %d)\n", numThreads, kMinDownloadThreads,
            kMaxDownloadThreads);
        return -1;
    }
    if (timeoutSeconds < kMinHttpTimeoutSeconds || timeoutSeconds > kMaxHttpTimeoutSeconds) {
        logPrintf("Internet settings refused: a time-out of %d seconds (%d to %d)\n", timeoutSeconds,
            kMinHttpTimeoutSeconds, kMaxHttpTimeoutSeconds);
        return -1;
    }
    DownloadThreadControl threads;
    bool threadsChanged = false;
    {
        std::lock_guard<std::mutex> lock(store().mutex);
        NetworkSettings& settings = store().settings;
        threadsChanged = numThreads != settings.numDownloadThreads;
        if (threadsChanged)
            settings.numDownloadThreads = numThreads;
        threads = store().downloadThreads;
        settings.proxyOn = useProxy;
        settings.proxyHost = proxyHost;
        settings.proxyPort = proxyPort;
        settings.proxyUser = user;
        settings.proxyPassword = password;
        settings.proxyAuth.clear();
        settings.httpTimeoutMs = timeoutSeconds * kMillisecondsPerSecond;
        settings.keepAliveRequests = keepAlive;
    }
    if (useProxy)
        logPrintf("Setting Proxy: %s, Port: %d\n", proxyHost.c_str(), proxyPort);
    if (user.size() >= kMinCredentialLength && password.size() >= kMinCredentialLength)
        setBasicProxyAuth(user + ":" + password);
    if (threadsChanged && threads.stop && threads.start && !restartDownloadThreads(threads, numThreads))
        return -1;
    return 0;
}

} // namespace terrakit
