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

#ifdef MW_TEST_HOOKS
std::function<void()>& afterSettingsStored()
{
    static std::function<void()> hook;
    return hook;
}
#endif

void runAfterSettingsStored()
{
#ifdef MW_TEST_HOOKS
    if (afterSettingsStored())
        afterSettingsStored()();
#endif
}

// The running threads, when a new number of them is to run; nothing to restart otherwise.
DownloadThreadControl threadsToRestart(int numThreads)
{
    std::lock_guard<std::mutex> lock(store().mutex);
    if (numThreads == store().settings.numDownloadThreads || !store().downloadThreads.stop ||
        !store().downloadThreads.start)
        return {};
    return store().downloadThreads;
}

} // namespace

#ifdef MW_TEST_HOOKS
void setAfterInternetSettingsStored(std::function<void()> hook) { afterSettingsStored() = std::move(hook); }
#endif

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
    // The old threads stop while the count they run with still holds: a thread's slot is the
    // foreground slot of a smaller count, and a request it began there after the count changed
    // would wait on the foreground's stop signal, which stopping the threads does not give.
    const DownloadThreadControl threads = threadsToRestart(numThreads);
    if (threads.stop)
        threads.stop();
    {
        std::lock_guard<std::mutex> lock(store().mutex);
        NetworkSettings& settings = store().settings;
        settings.numDownloadThreads = numThreads;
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
    runAfterSettingsStored();
    if (!threads.start)
        return 0;
    // Every queued request becomes free to take for the new number of threads.
    releaseTakenRequests();
    return threads.start(numThreads) ? 0 : -1;
}

} // namespace terrakit
