#include "terrakit/terrain/relief_tiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/gfx/image_io.h"
#include "platform/gfx/texture.h"
#include "platform/gfx/vector_paths.h"
#include "platform/port/simd.h"
#include "platform/win/sync.h"

#include "terrakit/core/dx_log.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/model/records.h"
#include "terrakit/terrain/dem_file.h"
#include "terrakit/terrain/dem_query.h"
#include "terrakit/terrain/elevation_tiles.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"

namespace terrakit {
namespace {

constexpr int kFirstReliefColour = 16;
constexpr double kReliefKeyFactor = 1000;
constexpr double kBandWidth = 0.2;
constexpr int kReliefWaitMs = 100;
constexpr int kAutoRangeStep = 16;
constexpr int kReliefNoSlot = -1;
constexpr int kReliefTilesMissing = -2;
constexpr size_t kMostReliefThreads = 6;
// Rows of a band: enough that a band's set-up is small beside its rows, few enough that the
// threads share the tile evenly.
constexpr int kReliefBandRows = 32;
// A pixel of a tile stored before all its elevation tiles came, where one has not yet.
constexpr uint32_t kReliefWaitingColour = 0xFFC0C0C0u;

std::mutex reliefSettingsMutex;
ReliefSettings currentReliefSettings;

uint32_t opaqueFromColorRef(int32_t colorRef)
{
    const auto c = static_cast<uint32_t>(colorRef);
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

int colourChannel(int32_t colorRef, int shift) { return (static_cast<uint32_t>(colorRef) >> shift) & 0xFF; }

// The relief colours as they stand when a tile is begun: red, green and blue of slots 16-21.
struct ReliefPalette {
    int channels[6][3] = {};
    uint32_t opaque[6] = {};
    ReliefPalette()
    {
        for (int i = 0; i < 6; ++i) {
            const int32_t c = defaultColors[static_cast<size_t>(kFirstReliefColour + i)].load();
            for (int channel = 0; channel < 3; ++channel)
                channels[i][channel] = colourChannel(c, 8 * channel);
            opaque[i] = opaqueFromColorRef(c);
        }
    }
    uint32_t colour(double f, int shade, bool shaded) const
    {
        // Counted rather than branched on: the quarter changes from pixel to pixel over rough
        // ground. A NaN counts as the top quarter, as a chain of "below" tests makes it.
        const int k = !(f < 0.25) + !(f < 0.5) + !(f < 0.75);
        const double t = (f - 0.25 * k) * 4;
        const int darken = shaded ? 63 - (shade >> 2) : 0;
        uint32_t pixel = 0xFF000000u;
        // Red is the low byte of a colour value, and the high byte of the pixel's three.
        for (int channel = 0; channel < 3; ++channel) {
            const int a = channels[k][channel], b = channels[k + 1][channel];
            const int v = std::max(static_cast<int>(a + t * (b - a)) - darken, 0);
            pixel |= static_cast<uint32_t>(v) << (16 - 8 * channel);
        }
        return pixel;
    }
};

// The palette's gradient at 4096 steps of f. Between two stops each channel only grows or only
// shrinks with f, so a step whose first and last f give one colour gives it for every f in
// between; the other steps, where some channel changes inside, are worked out per pixel.
class ReliefGradient {
public:
    explicit ReliefGradient(const ReliefPalette& palette) : palette_(palette)
    {
        // The quarters begin on step edges, so that each step lies in one of them.
        static_assert(kSteps % 4 == 0);
        for (int i = 0; i < kSteps; ++i) {
            const double first = static_cast<double>(i) / kSteps;
            const double last = std::nextafter(static_cast<double>(i + 1) / kSteps, 0.0);
            const uint32_t colour = palette.colour(first, 0, false);
            steps_[static_cast<size_t>(i)] = colour == palette.colour(last, 0, false) ? colour : kChanging;
        }
        steps_[kSteps] = palette.colour(1, 0, false);
    }
    uint32_t colour(double f, int shade, bool shaded) const
    {
        if (f >= 0 && f <= 1) {
            const uint32_t colour = steps_[static_cast<size_t>(f * kSteps)];
            if (colour != kChanging)
                return shaded ? darkened(colour, 63 - (shade >> 2)) : colour;
        }
        return palette_.colour(f, shade, shaded);
    }

private:
    static constexpr int kSteps = 4096;
    static constexpr uint32_t kChanging = 0; // never an opaque colour
    // Each channel less darken (0 to 63), at least 0. The channels are spread to 16-bit lanes
    // with a guard bit above each byte: the subtraction takes a lane's guard exactly where its
    // channel is below darken, and never borrows from the next lane.
    static uint32_t darkened(uint32_t colour, int darken)
    {
        constexpr uint64_t kLaneOnes = 0x0000'0001'0001'0001ull;
        const uint64_t lanes =
            (colour & 0xFFu) | (uint64_t{(colour >> 8) & 0xFFu} << 16) | (uint64_t{(colour >> 16) & 0xFFu} << 32);
        const uint64_t lowered = (lanes | kLaneOnes << 8) - static_cast<uint64_t>(darken) * kLaneOnes;
        const uint64_t kept = lowered & ((lowered >> 8) & kLaneOnes) * 0xFF;
        return 0xFF000000u | static_cast<uint32_t>((kept & 0xFF) | ((kept >> 8) & 0xFF00) | ((kept >> 16) & 0xFF0000));
    }
    const ReliefPalette& palette_;
    std::array<uint32_t, kSteps + 1> steps_{};
};

double normalisedElevation(double h, const ReliefSettings& s)
{
    const double range = s.maxGenEle - s.minGenEle;
    if (!(range > 0))
        return 0;
    return std::clamp((h - s.minGenEle) / range, 0.0, 1.0);
}

// The colours of a row of a relief tile from its elevations and, shaded, its lights. Pixels
// whose elevation tile is still being fetched are left as they are.
class ReliefRowPainter {
public:
    ReliefRowPainter(const ReliefSettings& settings, const ReliefPalette& palette, bool shading)
        : settings_(settings), palette_(palette), shading_(shading)
    {
        if (!settings.contourElevTiles)
            gradient_.emplace(palette);
    }
    // False when some pixel was left.
    bool paint(const float* heights, const double* lights, uint32_t* line) const
    {
#if MW_HAVE_AVX2_PATHS()
        if (!settings_.contourElevTiles && gfx::avx2Paths() && !portableReliefPathsOnly())
            return paintAvx2(heights, lights, line);
#endif
        return paintPortable(heights, lights, line, 0, kReliefTilePixels);
    }

private:
    bool paintPortable(const float* heights, const double* lights, uint32_t* line, size_t from, size_t to) const
    {
        bool complete = true;
        for (size_t j = from; j < to; ++j) {
            if (heights[j] == kElevationPending) {
                complete = false;
                continue;
            }
            const double f = normalisedElevation(heights[j], settings_);
            if (settings_.contourElevTiles) {
                line[j] = palette_.opaque[static_cast<int>(std::floor(f / kBandWidth))];
            } else if (shading_) {
                // A point whose tile cannot be read is lit fully rather than darkened by a code.
                const double light = lights[j];
                line[j] = gradient_->colour(f, light < 0 ? 255 : static_cast<int>(light) & 0xFF, true);
            } else {
                line[j] = gradient_->colour(f, 0, false);
            }
        }
        return complete;
    }
#if MW_HAVE_AVX2_PATHS()
    bool paintAvx2(const float* heights, const double* lights, uint32_t* line) const;
#endif

    const ReliefSettings& settings_;
    const ReliefPalette& palette_;
    bool shading_;
    std::optional<ReliefGradient> gradient_;
};

#if MW_HAVE_AVX2_PATHS()
// One channel of four pixels as ReliefPalette::colour works it out: a + t (b - a) of the
// quarter's two stops, truncated, less darken, at least 0.
[[gnu::target("avx2")]] inline __m128i reliefChannelFour(
    __m128 lowStops, __m128 stopSteps, __m128i quarter, __m256d t, __m128i darken)
{
    const __m256d a = _mm256_cvtps_pd(_mm_permutevar_ps(lowStops, quarter));
    const __m256d step = _mm256_cvtps_pd(_mm_permutevar_ps(stopSteps, quarter));
    const __m128i v = _mm256_cvttpd_epi32(_mm256_add_pd(a, _mm256_mul_pd(t, step)));
    return _mm_max_epi32(_mm_sub_epi32(v, darken), _mm_setzero_si128());
}

// paintPortable four pixels at a time, working out each colour from the palette as
// ReliefPalette::colour does (which the gradient's steps hold) rather than looking it up. Four
// pixels of which one waits for its tile or has no share between 0 and 1 go to paintPortable.
// Only AVX2 is asked of the compiler, not FMA, so that no multiply and add are fused.
[[gnu::target("avx2")]] bool ReliefRowPainter::paintAvx2(
    const float* heights, const double* lights, uint32_t* line) const
{
    bool complete = true;
    const double range = settings_.maxGenEle - settings_.minGenEle;
    const bool ranged = range > 0;
    const __m256d low = _mm256_set1_pd(settings_.minGenEle), width = _mm256_set1_pd(range);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1);
    const __m256d quarter1 = _mm256_set1_pd(0.25), quarter2 = _mm256_set1_pd(0.5), quarter3 = _mm256_set1_pd(0.75);
    const __m256d four = _mm256_set1_pd(4);
    const __m128 pending = _mm_set1_ps(kElevationPending);
    __m128 lowStops[3], stopSteps[3];
    for (int channel = 0; channel < 3; ++channel) {
        float a[4], step[4];
        for (int k = 0; k < 4; ++k) {
            a[k] = static_cast<float>(palette_.channels[k][channel]);
            step[k] = static_cast<float>(palette_.channels[k + 1][channel] - palette_.channels[k][channel]);
        }
        lowStops[channel] = _mm_loadu_ps(a);
        stopSteps[channel] = _mm_loadu_ps(step);
    }
    size_t j = 0;
    for (; j + 4 <= kReliefTilePixels; j += 4) {
        const __m128 h = _mm_loadu_ps(heights + j);
        __m256d f = zero;
        if (ranged) {
            f = _mm256_div_pd(_mm256_sub_pd(_mm256_cvtps_pd(h), low), width);
            f = _mm256_blendv_pd(f, zero, _mm256_cmp_pd(f, zero, _CMP_LT_OQ));
            f = _mm256_blendv_pd(f, one, _mm256_cmp_pd(one, f, _CMP_LT_OQ));
        }
        const bool waiting = _mm_movemask_ps(_mm_cmpeq_ps(h, pending)) != 0;
        if (waiting || _mm256_movemask_pd(_mm256_cmp_pd(f, f, _CMP_UNORD_Q)) != 0) {
            _mm256_zeroupper();
            complete = paintPortable(heights, lights, line, j, j + 4) && complete;
            continue;
        }
        const __m256d k = _mm256_add_pd(_mm256_add_pd(_mm256_and_pd(_mm256_cmp_pd(f, quarter1, _CMP_GE_OQ), one),
                                            _mm256_and_pd(_mm256_cmp_pd(f, quarter2, _CMP_GE_OQ), one)),
            _mm256_and_pd(_mm256_cmp_pd(f, quarter3, _CMP_GE_OQ), one));
        const __m256d t = _mm256_mul_pd(_mm256_sub_pd(f, _mm256_mul_pd(quarter1, k)), four);
        const __m128i quarter = _mm256_cvttpd_epi32(k);
        __m128i darken = _mm_setzero_si128();
        if (shading_) {
            const __m256d light = _mm256_loadu_pd(lights + j);
            const __m256d lit = _mm256_blendv_pd(light, _mm256_set1_pd(255), _mm256_cmp_pd(light, zero, _CMP_LT_OQ));
            const __m128i shade = _mm_and_si128(_mm256_cvttpd_epi32(lit), _mm_set1_epi32(0xFF));
            darken = _mm_sub_epi32(_mm_set1_epi32(63), _mm_srli_epi32(shade, 2));
        }
        // Red is the low byte of a colour value, and the high byte of the pixel's three.
        const __m128i red = reliefChannelFour(lowStops[0], stopSteps[0], quarter, t, darken);
        const __m128i green = reliefChannelFour(lowStops[1], stopSteps[1], quarter, t, darken);
        const __m128i blue = reliefChannelFour(lowStops[2], stopSteps[2], quarter, t, darken);
        const __m128i pixels = _mm_or_si128(_mm_or_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), blue),
            _mm_or_si128(_mm_slli_epi32(red, 16), _mm_slli_epi32(green, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + j), pixels);
    }
    // The SSE code after this runs slowly while the upper halves of the registers hold values,
    // and the compiler does not always clear them on its own here.
    _mm256_zeroupper();
    return paintPortable(heights, lights, line, j, kReliefTilePixels) && complete;
}
#endif

// The user's own elevation files, where they reach, give a row's heights in place of the tiles.
// True when they gave some.
bool takeFileElevations(double lat, double west, double pixelDegrees, float* heights)
{
    bool any = false;
    for (int j = 0; j < kReliefTilePixels; ++j) {
        const float h = demElevationAtLatLon(lat, west + j * pixelDegrees);
        if (!isElevationSentinel(h)) {
            heights[j] = h;
            any = true;
        }
    }
    return any;
}

// What a build of a tile's pixels came to.
struct ReliefPixelsMade {
    bool complete = false;  // every pixel had its elevation
    bool fromFiles = false; // the elevation files gave some
};

// Another thread can fetch the missing elevation tiles while this one waits.
bool reliefWaitCanEnd()
{
    return downloadState().downloadingEnabled.load() && downloadThreadsRunning() &&
        networkSettings().numDownloadThreads > 1;
}

// Puts the relief request back at the end of the queue, behind the elevation tiles it asked for,
// as long as it has attempts left; the thread that took it frees the original.
void requeueReliefRequest(const TileRequest& request)
{
    EngineGuard lock(requestQueueLock);
    TileRequest* linked = requestQueue;
    while (linked && linked != &request)
        linked = linked->next;
    if (!linked)
        return;
    removeRequest(linked);
    if (request.retriesLeft <= 1)
        return;
    auto* again = new TileRequest(request);
    again->taken = 0;
    again->next = nullptr;
    --again->retriesLeft;
    TileRequest** tail = &requestQueue;
    while (*tail)
        tail = &(*tail)->next;
    *tail = again;
    wakeDownloadThreads();
}

// Threads a relief tile is worked out on at once: the tiles are made one after another on one
// download thread, so the other cores are otherwise idle meanwhile.
size_t reliefThreadCount()
{
    static const size_t count = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostReliefThreads);
    return count;
}

std::atomic<int> reliefBandRowsChosen{kReliefBandRows};

// One tile's bands, taken one after another by whichever thread asks next.
struct ReliefBandJob {
    const std::function<void(size_t)>* work = nullptr;
    size_t bands = 0;
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished{0};
    std::mutex mutex;
    std::condition_variable allFinished;

    // Works bands until none is left to begin.
    void drain()
    {
        for (size_t band = next++; band < bands; band = next++) {
            (*work)(band);
            if (++finished == bands) {
                std::lock_guard<std::mutex> lock(mutex);
                allFinished.notify_all();
            }
        }
    }
};

// Threads kept for the bands of relief tiles: starting threads for every tile costs about as
// much as a band's work. They sleep between tiles, and end with the program. One tile at a time
// uses them; a tile begun meanwhile on another thread works its bands alone.
class ReliefWorkers {
public:
    ~ReliefWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    void run(size_t bands, size_t threads, const std::function<void(size_t)>& work)
    {
        auto job = std::make_shared<ReliefBandJob>();
        job->work = &work;
        job->bands = bands;
        std::unique_lock<std::mutex> use(useMutex_, std::try_to_lock);
        if (use.owns_lock() && threads > 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            while (threads_.size() + 1 < threads) {
                try {
                    threads_.emplace_back([this] { serve(); });
                } catch (const std::system_error&) {
                    break; // the others, and this thread, do its share
                }
            }
            current_ = job;
            ++generation_;
        }
        if (use.owns_lock())
            wake_.notify_all();
        // A band that throws ends the program, as on the kept threads: unwinding from here would
        // leave them working bands of a tile whose state is gone.
        [&job]() noexcept { job->drain(); }();
        std::unique_lock<std::mutex> lock(job->mutex);
        job->allFinished.wait(lock, [&] { return job->finished.load() == job->bands; });
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        uint64_t seen = generation_;
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            // Held here, a job outlives its tile for a thread that wakes after all its bands
            // were taken: it then finds none left and touches nothing of the tile.
            const std::shared_ptr<ReliefBandJob> job = current_;
            seen = generation_;
            lock.unlock();
            job->drain();
            lock.lock();
        }
    }

    std::mutex useMutex_;
    std::mutex mutex_; // guards the fields below
    std::condition_variable wake_;
    std::vector<std::thread> threads_;
    std::shared_ptr<ReliefBandJob> current_;
    uint64_t generation_ = 0;
    bool stopping_ = false;
};

// Runs work(0) .. work(bands - 1) on up to threads threads, this one among them, each taking the
// next band not yet begun: a thread the system holds back leaves its share to the others.
void runReliefBands(size_t bands, size_t threads, const std::function<void(size_t)>& work)
{
    static ReliefWorkers workers;
    workers.run(bands, std::min(threads, bands), work);
}

// A picture of the surface's own size goes in as it is, without the resampling pass a load
// would make of it; a DXT1 surface then keeps what its blocks hold, as after a load.
gfx::HResult loadReliefSurface(gfx::Surface& level, const imaging::Image& picture)
{
    if (level.width() != picture.width || level.height() != picture.height)
        return gfx::loadSurfaceFromImage(level, nullptr, picture, nullptr, gfx::ImageFilter::Default, 0);
    const gfx::HResult result = level.uploadPixels(
        gfx::SourceFormat::B8G8R8A8, picture.pixels.data(), picture.width * static_cast<int>(sizeof(uint32_t)));
    if (gfx::succeeded(result))
        level.compressBlocks(level.bounds());
    return result;
}

} // namespace

ReliefSettings reliefSettings()
{
    std::lock_guard<std::mutex> lock(reliefSettingsMutex);
    return currentReliefSettings;
}

void setReliefSettings(const ReliefSettings& settings)
{
    std::lock_guard<std::mutex> lock(reliefSettingsMutex);
    currentReliefSettings = settings;
}

uint32_t ReliefColour(double f, int shade, bool shaded) { return ReliefPalette().colour(f, shade, shaded); }

namespace {

ReliefPixelsMade makeReliefPixels(
    int32_t column, int32_t row, int32_t reliefSet, bool allowQueueing, imaging::Image& out)
{
    const TileSetInfo& info = tileSetCatalog[static_cast<size_t>(reliefSet)];
    const double north = (row / kReliefKeyFactor + 1) * info.tileDegrees;
    const double west = column / kReliefKeyFactor * info.tileDegrees;
    const double pd = info.pixelDegrees;
    const int32_t source = reliefSourceSet(pd);
    const ReliefSettings settings = reliefSettings();
    const ReliefPalette palette;
    out.width = out.height = kReliefTilePixels;
    out.pixels.resize(static_cast<size_t>(kReliefTilePixels) * kReliefTilePixels);

    std::vector<ElevationColumnSpot> columns(kReliefTilePixels);
    for (int j = 0; j < kReliefTilePixels; ++j)
        columns[static_cast<size_t>(j)] = elevationColumnSpot(source, west + j * pd);
    std::vector<ElevationRowSpot> rows(kReliefTilePixels);
    for (int i = 0; i < kReliefTilePixels; ++i)
        rows[static_cast<size_t>(i)] = elevationRowSpot(source, north - i * pd);
    const bool shading = settings.shadeElevTiles && !settings.contourElevTiles;
    // Kept from tile to tile with the samples it copies. The bands' threads reach it through the
    // reference, not by its name, which would give each its own.
    thread_local ElevationTileGrid keptGrid;
    ElevationTileGrid& grid = keptGrid;
    grid.assign(source, allowQueueing, rows, columns, shading);
    const auto bandRows = static_cast<size_t>(reliefBandRowsChosen.load(std::memory_order_relaxed));
    const size_t bands = (kReliefTilePixels + bandRows - 1) / bandRows;
    const ReliefRowPainter painter(settings, palette, shading);
    const bool fromFiles = demFilesListed();
    std::vector<uint8_t> bandComplete(bands, 1), bandFromFiles(bands, 0);
    runReliefBands(bands, reliefThreadCount(), [&](size_t band) {
        std::vector<float> heights(kReliefTilePixels);
        std::vector<double> lights(kReliefTilePixels);
        std::optional<ElevationTileGrid::ShadeReader> shades;
        if (shading)
            shades.emplace(grid);
        const size_t first = band * bandRows, end = std::min<size_t>(first + bandRows, kReliefTilePixels);
        for (size_t i = first; i < end; ++i) {
            grid.rowElevations(i, heights.data());
            if (fromFiles && takeFileElevations(north - static_cast<double>(i) * pd, west, pd, heights.data()))
                bandFromFiles[band] = 1;
            if (shading)
                shades->rowShades(i, lights.data());
            if (!painter.paint(heights.data(), lights.data(), out.pixels.data() + i * kReliefTilePixels))
                bandComplete[band] = 0;
        }
    });
    ReliefPixelsMade made;
    made.complete = std::all_of(bandComplete.begin(), bandComplete.end(), [](uint8_t c) { return c != 0; });
    made.fromFiles = std::any_of(bandFromFiles.begin(), bandFromFiles.end(), [](uint8_t f) { return f != 0; });
    if (grid.queuedAny() && allowQueueing)
        wakeDownloadThreads();
    return made;
}

// Puts the picture into the pool under the tile's key, in place of a picture stored for the key
// before all its elevation tiles had come: its slot, or -1 when none is free.
int storeReliefPicture(int32_t column, int32_t row, int32_t reliefSet, uint8_t keyByte, const imaging::Image& picture)
{
    EngineGuard pool(poolLock);
    int slot = findPoolSlot(keyByte, column, row, reliefSet, frameStamp());
    if (slot < 0)
        slot = allocPoolSlot(reliefSet, column, row, keyByte);
    if (slot < 0)
        return kReliefNoSlot;
    stampPoolSlot(slot, -1);
    gfx::Texture* texture = poolTexture(slot);
    gfx::SurfacePtr level = texture ? texture->surfaceLevel(0) : nullptr;
    if (!level || gfx::failed(logDxResult("dem", __LINE__, loadReliefSurface(*level, picture)))) {
        freePoolSlot(slot);
        return kReliefNoSlot;
    }
    downloadState().lastTileArrival = win::GetTickCount64();
    stampPoolSlot(slot, frameStamp());
    return slot;
}

struct ReliefTileMade {
    int slot = kReliefTilesMissing; // where the picture went, or why it did not
    bool complete = false;
};

// Makes the tile of the key, waiting a bounded time for its elevation tiles while other threads
// can fetch them. Where the elevation files give part of the tile, the picture goes into the pool
// at once, its pixels still waiting in plain grey, so that the files' colours show without
// waiting for tiles they do not need; it is stored again once complete.
ReliefTileMade makeReliefTile(int32_t column, int32_t row, int32_t reliefSet, uint8_t keyByte)
{
    // Kept from tile to tile, so that its megabyte is not taken from the system each time.
    thread_local imaging::Image picture;
    picture.width = picture.height = kReliefTilePixels;
    picture.pixels.assign(static_cast<size_t>(kReliefTilePixels) * kReliefTilePixels, kReliefWaitingColour);
    ReliefTileMade tile;
    ReliefPixelsMade made = makeReliefPixels(column, row, reliefSet, true, picture);
    if (!made.complete && made.fromFiles)
        tile.slot = storeReliefPicture(column, row, reliefSet, keyByte, picture);
    for (int round = 0; !made.complete && round < kReliefWaitRounds && reliefWaitCanEnd(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kReliefWaitMs));
        made = makeReliefPixels(column, row, reliefSet, true, picture);
    }
    tile.complete = made.complete;
    if (made.complete)
        tile.slot = storeReliefPicture(column, row, reliefSet, keyByte, picture);
    return tile;
}

} // namespace

bool buildReliefPixels(int32_t column, int32_t row, int32_t reliefSet, bool allowQueueing, imaging::Image& out)
{
    return makeReliefPixels(column, row, reliefSet, allowQueueing, out).complete;
}

int BuildReliefTexture(int32_t column, int32_t row, int32_t reliefSet, uint8_t keyByte)
{
    if (!isReliefTileSet(reliefSet))
        return kReliefNoSlot;
    return makeReliefTile(column, row, reliefSet, keyByte).slot;
}

#ifdef MW_TEST_HOOKS
void setReliefBandRows(int rows) { reliefBandRowsChosen = rows > 0 ? rows : kReliefBandRows; }
#endif

void buildReliefTile(const TileRequest& request)
{
    if (!isReliefTileSet(request.tileSet))
        return;
    const ReliefTileMade made = makeReliefTile(request.x, request.y, request.tileSet, request.zone);
    if (made.slot < 0 || !made.complete)
        requeueReliefRequest(request);
}

bool autoElevationRange(
    int width, int height, const std::function<ReliefLatLon(int x, int y)>& pixelPosition, const ReliefLatLonBox& view)
{
    float low = 0, high = 0;
    bool found = demCellRange(view.south, view.west, view.north, view.east, low, high);
    const int32_t set = elevationTileSet();
    for (int x = 0; x < width; x += kAutoRangeStep) {
        for (int y = 0; y < height; y += kAutoRangeStep) {
            const ReliefLatLon p = pixelPosition(x, y);
            // Where the elevation files reach, their cells have given the range already.
            if (!isElevationSentinel(demElevationAtLatLon(p.lat, p.lon)))
                continue;
            const float h = getTileElevation(set, false, p.lat, p.lon);
            if (h == kElevationPending || isElevationSentinel(h))
                continue;
            low = found ? std::min(low, h) : h;
            high = found ? std::max(high, h) : h;
            found = true;
        }
    }
    if (!found)
        return false;
    std::lock_guard<std::mutex> lock(reliefSettingsMutex);
    currentReliefSettings.minGenEle = low;
    currentReliefSettings.maxGenEle = high;
    return true;
}

} // namespace terrakit
