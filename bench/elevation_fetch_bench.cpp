// Elevation tiles through the download threads from an HTTPS server on 127.0.0.1, as the relief
// and the 3-D view ask for them:
//   BM_ElevationTilesFromAnAnsweringServer  a fresh area: 16 tiles queued at once and fetched by
//                                           two threads; counter tiles_per_s (the online cost of
//                                           any pacing of the requests)
//   BM_ElevationRequestsToASilentServer     a server that drops every connection while frames ask
//                                           for the same 12 tiles every 40 ms for 3 s; counter
//                                           requests_per_s, what reaches the server (goal: under
//                                           10 a second)
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "terrakit/core/engine_locks.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"

#include "tests/support/http_test_server.h"

#include "bench/smoke.h"

namespace {

using Clock = std::chrono::steady_clock;
using terrakit::testing::Reply;

constexpr int kDownloadThreads = 2;
// A world elevation level, fetched from the elevation WMS.
constexpr int kWorldElevationSet = 65;
constexpr int kFreshAreaTiles = 16;
constexpr int kVisibleTiles = 12;
constexpr auto kFrameEvery = std::chrono::milliseconds(40);
constexpr auto kSilentFor = std::chrono::seconds(3);
// A tile of raw samples: 300 x 300 16-bit values behind a short head.
const std::string kElevationBody = "BIL16" + std::string(180000, '\x01');

class ElevationServer {
public:
    explicit ElevationServer(bool answers)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "elevation-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
        ready_ = terrakit::testing::makeTestCa(folder_) &&
            terrakit::testing::makeServerCertificate(folder_, "loopback", "IP:127.0.0.1,DNS:localhost", certificates_);
        auto reply = [answers](const terrakit::testing::Request&) {
            return answers ? Reply::ok(kElevationBody, "application/bil16") : Reply::dropConnection();
        };
        server_ = std::make_unique<terrakit::testing::HttpTestServer>(reply, &certificates_);
    }
    ~ElevationServer()
    {
        terrakit::stopDownloadThreads();
        terrakit::destroyRequestQueue();
        terrakit::shutdownNetwork();
        server_.reset();
        std::filesystem::remove_all(folder_);
    }
    // The engine's network, catalogue and download threads, pointed at this server.
    bool start()
    {
        terrakit::NetworkSettings settings;
        settings.numDownloadThreads = kDownloadThreads;
        settings.caFile = certificates_.caFile;
        terrakit::setNetworkSettings(settings);
        terrakit::initTileSetCatalog();
        terrakit::mapSettings = terrakit::defaultMapSettings();
        terrakit::mapSettings.elevationWms = {true, "localhost", uint16_t(server_->port())};
        terrakit::initRequestQueue();
        terrakit::downloadState().downloadingEnabled = true;
        return ready_ && terrakit::initNetwork() && terrakit::startDownloadThreads();
    }
    size_t requests() const { return server_->requestCount(); }

private:
    std::string folder_;
    bool ready_ = false;
    terrakit::testing::TestCertificates certificates_;
    std::unique_ptr<terrakit::testing::HttpTestServer> server_;
};

// Queues the tiles of one row that are not queued yet, as a frame of the relief asks for them.
void askForTiles(int row, int count)
{
    {
        terrakit::EngineGuard lock(terrakit::requestQueueLock);
        for (int x = 0; x < count; ++x) {
            terrakit::RequestState state{};
            terrakit::TileRequest* queued = terrakit::lookupRequest(0, state, kWorldElevationSet, x, row);
            if (state == terrakit::RequestState::Unlinked)
                terrakit::pushFront(queued);
            else if (state == terrakit::RequestState::NotQueued)
                terrakit::createRequest(x, row, 0, kWorldElevationSet, false, false);
        }
    }
    terrakit::wakeDownloadThreads();
}

bool queueEmpty()
{
    terrakit::EngineGuard lock(terrakit::requestQueueLock);
    return terrakit::requestQueue == nullptr;
}

void BM_ElevationTilesFromAnAnsweringServer(benchmark::State& state)
{
    ElevationServer server(true);
    if (!server.start()) {
        state.SkipWithError("the test certificates or the network could not be set up");
        return;
    }
    int row = 0;
    for (auto _ : state) {
        askForTiles(++row, kFreshAreaTiles);
        while (!queueEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.counters["tiles_per_s"] =
        benchmark::Counter(double(state.iterations() * kFreshAreaTiles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ElevationTilesFromAnAnsweringServer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(benchsupport::minTime(2.0));

void BM_ElevationRequestsToASilentServer(benchmark::State& state)
{
    ElevationServer server(false);
    if (!server.start()) {
        state.SkipWithError("the test certificates or the network could not be set up");
        return;
    }
    double seconds = 0;
    size_t requests = 0;
    for (auto _ : state) {
        const size_t before = server.requests();
        const Clock::time_point from = Clock::now();
        while (Clock::now() - from < kSilentFor) {
            askForTiles(0, kVisibleTiles);
            std::this_thread::sleep_for(kFrameEvery);
        }
        requests += server.requests() - before;
        seconds += std::chrono::duration<double>(Clock::now() - from).count();
    }
    state.counters["requests_per_s"] = benchmark::Counter(double(requests) / seconds);
}
BENCHMARK(BM_ElevationRequestsToASilentServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
