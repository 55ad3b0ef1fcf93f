#pragma once
// How the engine reaches the network: the proxy, time-outs, the trust store for HTTPS, the number
// of download threads and the maker's download host. The host sets them through its
// internet-settings method; requests read a copy, so a change takes effect with the next request.
//
// The proxy password and the authorization made from it are never written to the log.
#include <cstdint>
#include <string>

#include "terrakit/tiles/map_settings.h"

namespace terrakit {

inline constexpr int kDefaultDownloadThreads = 2;
inline constexpr int kDefaultHttpTimeoutMs = 20000;
inline constexpr int kDefaultConnectTimeoutMs = 10000;
// What applyInternetSettings accepts: more threads would be made on the caller's thread without
// end, and a longer time-out would overflow its milliseconds. Out of range, the call is refused
// (-1) before anything changes.
inline constexpr int kMinDownloadThreads = 1, kMaxDownloadThreads = 50;
inline constexpr int kMinHttpTimeoutSeconds = 1, kMaxHttpTimeoutSeconds = 3600;

struct NetworkSettings {
    int numDownloadThreads = kDefaultDownloadThreads;
    bool proxyOn = false;
    std::string proxyHost;
    int proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
    // Base64 of "user:password" for Basic proxy authorization; empty for none.
    std::string proxyAuth;
    int httpTimeoutMs = kDefaultHttpTimeoutMs;
    int connectTimeoutMs = kDefaultConnectTimeoutMs;
    // Whether the request forms that can ask for a persistent connection do.
    bool keepAliveRequests = false;
    // PEM file of the authorities HTTPS servers are checked against; empty: the system's.
    std::string caFile;
    // Where data files are downloaded from; only over https.
    ServiceEndpoint downloadHost{true, "download.mapwright.example", 443};
};

NetworkSettings networkSettings();
void setNetworkSettings(const NetworkSettings& settings);

} // namespace terrakit
