/*
 * Keeps the list of elevation files in a directory, backed by a text index, and answers elevation
 * queries. At an update the index fills the list, the directory scan marks the entries still
 * present and adds new files from their headers, and the rest are dropped; the index is rewritten
 * only if something changed. A query goes to the track points, to the model grid or to the listed
 * files, depending on its mode and the current settings. The file list is used under demLock and
 * the layers under sceneLock.
 */
#include "terrakit/terrain/dem_index.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "platform/port/numbers.h"
#include "platform/port/safe_file.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/terrain/dem_query.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"

namespace terrakit {
namespace {

constexpr const char* kDemIndexName = "demIndex.dat";
// Only every eighth point of a track is weighed, which bounds the work on long tracks.
constexpr size_t kTrackPointStride = 8;

// Atomic because GetElevation reads and clears it without holding a lock.
std::atomic<bool> use3dGrid{false};

// The sort and the binary search in updateDemIndex must both use this order.
bool pathBefore(const dem& a, const dem& b) { return a.path < b.path; }

// Compares the last four characters without regard to case, so N40.DEM matches; the length test
// keeps size() - 4 from wrapping round.
bool hasDemExtension(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".dem";
}

// A cursor over the index text: whole lines for the names, white-space separated words for the
// numbers, as a text stream reads them.
class DemIndexReader {
public:
    explicit DemIndexReader(std::string text) : text_(std::move(text)) { }
    bool line(std::string& out)
    {
        if (at_ >= text_.size())
            return false;
        const size_t end = std::min(text_.find('\n', at_), text_.size());
        out = text_.substr(at_, end - at_);
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
        at_ = end < text_.size() ? end + 1 : end;
        return true;
    }
    // Stops in front of the white space after the word. A line() that follows needs skipSpace()
    // first, or it returns the empty rest of the current line.
    bool word(std::string& out)
    {
        skipSpace();
        const size_t start = at_;
        while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
        out = text_.substr(start, at_ - start);
        return !out.empty();
    }
    // Integers must fit 32 bits; on failure out keeps its value.
    template <typename T>
    bool number(T& out)
    {
        std::string w;
        if (!word(w))
            return false;
        if constexpr (std::is_integral_v<T>) {
            std::optional<long long> v = port::parseInteger(w);
            if (!v || *v < INT32_MIN || *v > INT32_MAX)
                return false;
            out = static_cast<T>(*v);
        } else {
            std::optional<double> v = port::parseDouble(w);
            if (!v)
                return false;
            out = *v;
        }
        return true;
    }
    void skipSpace()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }

private:
    std::string text_;
    size_t at_ = 0;
};

// Averages track elevations weighted by 1 / distance cubed, so near points dominate: 100 at
// distance 1 and 190 at distance 2 give (100 + 23.75) / 1.125 = 110. Without a usable point the
// answer is kNoElevation, not kNoElevationData.
float trackPointElevation(double easting, double northing, uint8_t zone)
{
    TrackPoint query{};
    query.easting = easting;
    query.northing = northing;
    query.zone = zone;
    double sumW = 0, sumV = 0;
    EngineGuard scene(sceneLock);
    for (const Layer& layer : layers) {
        if (!layer.enabled)
            continue;
        for (const Track& track : layer.tracks) {
            if (!track.list.hasEle)
                continue;
            for (size_t i = 0; i < track.list.points.size(); i += kTrackPointStride) {
                const TrackPoint& p = track.list.points[i];
                // A point without an elevation would pull the answer towards -1 m.
                if (p.ele == kNoElevation)
                    continue;
                const double d = pointDistance(p, query);
                // A point exactly at the query would get an infinite weight and make the result
                // NaN, so it is left out.
                if (d == 0)
                    continue;
                const double w = 1 / (d * d * d);
                sumW += w;
                sumV += p.ele * w;
            }
        }
    }
    return sumW == 0 ? static_cast<float>(kNoElevation) : static_cast<float>(sumV / sumW);
}

} // namespace

void setUse3dGridForElevation(bool on) { use3dGrid = on; }

bool use3dGridForElevation() { return use3dGrid.load(); }

// Appends to the list and returns -1 only when the file cannot be opened. Reading goes on until an
// entry is incomplete; that entry is dropped and those before it stay.
int readDemIndex(const std::string& indexPath)
{
    std::ifstream in(indexPath, std::ios::binary);
    if (!in)
        return -1;
    DemIndexReader reader{std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    int32_t count = 0;
    if (!reader.number(count))
        return 0;
    reader.skipSpace();
    // The mutex is recursive, as updateDemIndex already holds it when it calls this.
    std::lock_guard<std::recursive_mutex> lock(demLock());
    for (;;) {
        // Just the path, name, reference system, zone and corners come from the index; the other
        // header fields keep their defaults until the file itself is read.
        dem entry;
        if (!reader.line(entry.path) || !reader.line(entry.name) || !reader.number(entry.referenceSystem) ||
            !reader.number(entry.zone))
            break;
        bool cornersRead = true;
        for (double& c : entry.corners)
            cornersRead = cornersRead && reader.number(c);
        if (!cornersRead)
            break;
        demState().demList.push_back(std::move(entry));
        reader.skipSpace();
    }
    return 0;
}

// Writes the count, then twelve lines per file in the order readDemIndex expects. The corners are
// already on WGS-84 and are not shifted again when read back.
int writeDemIndex(const std::string& indexPath)
{
    std::string text;
    {
        std::lock_guard<std::recursive_mutex> lock(demLock());
        const std::vector<dem>& list = demState().demList;
        text = std::to_string(list.size()) + "\n";
        for (const dem& d : list) {
            text += d.path + "\n" + d.name + "\n" + std::to_string(d.referenceSystem) + "\n" + std::to_string(d.zone) +
                "\n";
            // Shortest round-trip form: the corners read back exactly as the header gave them.
            for (double c : d.corners)
                text += port::formatShortest(c) + "\n";
        }
    }
    if (!port::saveFileSafely(indexPath, text)) {
        logText("Couldn't write out demIndex.dat\n");
        return -1;
    }
    return 0;
}

// demDir is joined to file names as it stands, so it must end with a separator.
void updateDemIndex(const std::string& demDir)
{
    std::lock_guard<std::recursive_mutex> lock(demLock());
    // Each engine start builds the list afresh: what an earlier start listed would be read twice.
    demState() = DemState{};
    std::vector<dem>& list = demState().demList;
    readDemIndex(demDir + kDemIndexName);
    std::stable_sort(list.begin(), list.end(), pathBefore);
    bool changed = false;
    std::error_code error;
    for (std::filesystem::directory_iterator it(demDir, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error))
            continue;
        const std::string name = it->path().filename().string();
        if (!hasDemExtension(name))
            continue;
        dem probe;
        probe.path = demDir + name;
        auto found = std::lower_bound(list.begin(), list.end(), probe, pathBefore);
        // lower_bound gives the first entry not before the path, which may be another file, hence
        // the comparison. A known file is only marked and its header not read again.
        if (found != list.end() && found->path == probe.path) {
            found->seen = 1;
            continue;
        }
        // A file whose header cannot be read is listed all the same; its queries find no grid.
        probe.open();
        probe.name = name;
        probe.seen = 1;
        list.push_back(std::move(probe));
        // Sorted after each addition, because the next lower_bound needs the order.
        std::stable_sort(list.begin(), list.end(), pathBefore);
        changed = true;
    }
    const size_t before = list.size();
    // Entries from the index start with seen at 0, so those the scan did not meet go, as do
    // repeats of a path, of which only the first is marked.
    list.erase(std::remove_if(list.begin(), list.end(), [](const dem& d) { return !d.seen; }), list.end());
    changed = changed || list.size() != before;
    if (changed)
        writeDemIndex(demDir + kDemIndexName);
}

// Mode 3 and the model grid ignore fill; only the file list takes both mode and fill.
float GetElevation(double easting, double northing, uint8_t zone, int mode, int fill)
{
    if (mode == 3)
        return trackPointElevation(easting, northing, zone);
    if (elevationsForcedFromTiles() || use3dGrid.load()) {
        std::optional<float> v = modelGridElevation(easting, northing, zone);
        if (!v) {
            // Switching the grid off sends later queries to the file list, unless elevations are
            // forced from tiles; this query still answers a void.
            use3dGrid = false;
            return kElevationVoid;
        }
        return *v;
    }
    std::lock_guard<std::recursive_mutex> lock(demLock());
    return demListElevation(easting, northing, zone, mode, fill);
}

} // namespace terrakit
