// Fetching small map tiles from a tile server on 127.0.0.1, the way the download threads do:
// four threads, each on its own connection slot, each calling fetchTile for tile after tile
// (request built from the settings, sent, answer read and sorted).
//   BM_FetchTiles/tls:0/keepAlive:1  plain HTTP on kept connections
//   BM_FetchTiles/tls:1/keepAlive:1  verified HTTPS on kept connections
//   BM_FetchTiles/tls:*/keepAlive:0  a new connection (and for HTTPS a new handshake) per tile
// The tiles are 1,024-byte PNG bodies. Counter tiles_per_s is over all four threads. Goals: at
// least 5,000 tiles/s over HTTP and 2,000/s over HTTPS with kept connections.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_fetch.h"

#include "tests/support/http_test_server.h"

#include "bench/smoke.h"

namespace {

constexpr int kThreads = 4;
constexpr size_t kTileBytes = 1024;
// A UTM-gridded set: its requests ask for kept connections when the setting says so.
constexpr int kUtmTileSet = 0;

class TileServers {
public:
    TileServers()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fetch-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
        ready_ = terrakit::testing::makeTestCa(folder_) &&
            terrakit::testing::makeServerCertificate(folder_, "loopback", "IP:127.0.0.1,DNS:localhost", certificates_);
        std::string body = "\x89PNG\r\n\x1A\n" + std::string(kTileBytes - 8, 'p');
        auto tile = [body](
                        const terrakit::testing::Request&) { return terrakit::testing::Reply::ok(body, "image/png"); };
        plain_ = std::make_unique<terrakit::testing::HttpTestServer>(tile);
        secure_ = std::make_unique<terrakit::testing::HttpTestServer>(tile, &certificates_);
    }
    ~TileServers()
    {
        plain_.reset();
        secure_.reset();
        std::filesystem::remove_all(folder_);
    }
    bool ready() const { return ready_; }
    const std::string& caFile() const { return certificates_.caFile; }
    int port(bool tls) const { return tls ? secure_->port() : plain_->port(); }

private:
    std::string folder_;
    bool ready_ = false;
    terrakit::testing::TestCertificates certificates_;
    std::unique_ptr<terrakit::testing::HttpTestServer> plain_;
    std::unique_ptr<terrakit::testing::HttpTestServer> secure_;
};

TileServers& servers()
{
    static TileServers instance;
    return instance;
}

// Run by the first thread before and after the others measure.
bool startNetwork(bool tls, bool keepAlive)
{
    terrakit::NetworkSettings settings;
    settings.numDownloadThreads = kThreads;
    settings.caFile = servers().caFile();
    settings.keepAliveRequests = keepAlive;
    terrakit::setNetworkSettings(settings);
    terrakit::initTileSetCatalog();
    terrakit::mapSettings = terrakit::defaultMapSettings();
    terrakit::mapSettings.utmTileServer = {tls, tls ? "localhost" : "127.0.0.1", uint16_t(servers().port(tls))};
    return servers().ready() && terrakit::initNetwork();
}

void BM_FetchTiles(benchmark::State& state)
{
    const bool tls = state.range(0) != 0;
    const bool keepAlive = state.range(1) != 0;
    if (state.thread_index() == 0 && !startNetwork(tls, keepAlive))
        state.SkipWithError("the test certificates or the network could not be set up");
    terrakit::TileRequest request;
    request.tileSet = kUtmTileSet;
    request.zone = 10;
    request.y = 4180;
    request.x = 550 + static_cast<int>(state.thread_index());
    std::string response;
    int64_t failed = 0;
    for (auto _ : state) {
        if (terrakit::fetchTile(static_cast<int>(state.thread_index()), request, {}, response) <= 0)
            ++failed;
        ++request.y;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["tiles_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failed"] = benchmark::Counter(double(failed), benchmark::Counter::kAvgThreads);
    if (state.thread_index() == 0)
        terrakit::shutdownNetwork();
}

BENCHMARK(BM_FetchTiles)
    ->ArgNames({"tls", "keepAlive"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Threads(kThreads)
    ->UseRealTime()
    ->MinTime(benchsupport::minTime(1.0));

} // namespace
