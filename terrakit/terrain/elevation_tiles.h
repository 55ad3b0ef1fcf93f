#pragma once
// Elevations read out of downloaded elevation tiles held in the pool's elevation buffers: the
// degree-gridded sets 64-71 (300 x 300 16-bit samples) and the Web Mercator terrain sets
// 2365-2380 (256 x 256 colour-coded pixels), the requests for the tiles of a view, and the
// light of the relief shading.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace terrakit {

inline constexpr int32_t kFirstTerrainTileSet = 2365; // zoom 15
inline constexpr int32_t kLastTerrainTileSet = 2380;  // zoom 0
inline constexpr int kDegreeTileSamples = 300;
inline constexpr int kTerrainTileSamples = 256;

// How the elevation code gets an elevation tile into a buffer: the tile pass's getter (a buffer
// index, or a negative code: -2 known to hold no data). Called with the request-queue lock and
// poolLock held, in that order. Installed at engine start; without one only the buffers are
// searched.
using ElevationTileGetter = int32_t (*)(int32_t tileSet, int32_t x, int32_t y);
void setElevationTileGetter(ElevationTileGetter getter);

// The elevation tile set of the view, chosen by requestViewElevationTiles (2365 at first).
int32_t elevationTileSet();
void setElevationTileSet(int32_t tileSet);

// Metres at a point; -32766 when the tile is known to hold no data, -32765 when it is not (yet)
// in a buffer. With allowQueueing set, a tile not in a buffer is read from the disk store, and
// while downloading is on a missing one is asked for and the download threads are woken;
// otherwise only the buffers are searched.
float getTileElevation(int32_t tileSet, bool allowQueueing, double lat, double lon);
float getViewTileElevation(bool allowQueueing, double lat, double lon);

// The first terrain set (2365, 2367, ... 2379) whose pixels are larger than pixelDegrees; the
// coarsest of them for larger sizes.
int32_t reliefSourceSet(double pixelDegrees);

// The view as the elevation requests see it: its corners in degrees and its pixel size.
struct ElevationViewBox {
    double north = 0, south = 0, west = 0, east = 0;
    double degreesPerPixel = 0;
};
// Chooses the view's elevation tile set and asks for every tile of the box: 0 when all are in
// buffers, else minus the share present in percent, and -1 when none is.
int32_t requestViewElevationTiles(const ElevationViewBox& box);

// The light (0 to 255) of the ground at a point of the tile set; -32765 or -32766 (as
// getTileElevation answers them) when its tile is not in a buffer.
double hillshadeOn(int32_t tileSet, double lat, double lon);
double Hillshade(double lat, double lon);

bool viewInUnitedStates(double centerLat, double centerLon);

// Where a latitude falls in the tiles of a set (the same for a whole row of pixels) and where a
// longitude falls (the same for a whole column).
struct ElevationRowSpot {
    int32_t tileRow = 0;
    int sampleRow = 0; // the sample row above the point
    int shadeRow = 0;  // the sample row the shading blends from
    double fy = 0;     // fraction of a sample from the point up to sampleRow's south neighbour
};
struct ElevationColumnSpot {
    int32_t tileColumn = 0;
    int sampleColumn = 0;
    double fx = 0;
};
ElevationRowSpot elevationRowSpot(int32_t tileSet, double lat);
ElevationColumnSpot elevationColumnSpot(int32_t tileSet, double lon);

// The unit normal of the ground at a sample, as the shading blends it.
struct ElevationNormal {
    float x, y, z;
};

// Reads many points of one tile set while the caller holds the request-queue lock and poolLock
// (in that order): the buffer of the last tile is kept, and with shading the sample normals of
// that tile are kept too.
class ElevationTileCursor {
public:
    ElevationTileCursor(int32_t tileSet, bool allowQueueing);
    float elevation(const ElevationRowSpot& row, const ElevationColumnSpot& column);
    // 0 to 255, or the elevation answer of a tile not in a buffer.
    double shade(const ElevationRowSpot& row, const ElevationColumnSpot& column);
    // Some point asked for a tile that is not in a buffer yet.
    bool queuedAny() const { return queuedAny_; }

private:
    int32_t slotFor(int32_t tileColumn, int32_t tileRow);
    using Normal = ElevationNormal;
    Normal normalAt(int row, int column);

    int32_t set_;
    bool fetch_; // tiles not in a buffer are read from the store (and asked for while downloading)
    bool terrain_;
    int edge_;
    int32_t lastColumn_ = INT32_MIN, lastRow_ = INT32_MIN, lastSlot_ = -1;
    const uint8_t* data_ = nullptr;
    bool image_ = false;
    bool queuedAny_ = false;
    // The normals worked out so far, per buffer this cursor has read.
    struct TileNormals {
        int32_t slot = -1;
        std::unique_ptr<Normal[]> normals; // left unset: a normal is read only once known
        std::vector<uint8_t> known;
    };
    std::vector<TileNormals> tileNormals_;
    TileNormals* currentNormals_ = nullptr;
};

// The elevations and lights of a grid of points of one tile set, every row of spots by every
// column, with the answers ElevationTileCursor gives point by point. Each tile the grid touches
// is looked up once, under the request-queue lock and poolLock taken here, and the samples the
// points read are copied out of its buffer: the rows are then read without any lock, from any
// number of threads at once.
class ElevationTileGrid {
public:
    ElevationTileGrid() = default;
    ElevationTileGrid(int32_t tileSet, bool allowQueueing, const std::vector<ElevationRowSpot>& rows,
        const std::vector<ElevationColumnSpot>& columns, bool shading);
    // Made anew for other points, keeping the storage of the samples copied before: a grid kept
    // from tile to tile does not take its copies from the system and clear them each time.
    void assign(int32_t tileSet, bool allowQueueing, const std::vector<ElevationRowSpot>& rows,
        const std::vector<ElevationColumnSpot>& columns, bool shading);
    // One value per column.
    void rowElevations(size_t row, float* out) const;
    // Some tile was asked for that is not in a buffer yet.
    bool queuedAny() const { return queuedAny_; }

    // The lights of rows of a grid made with shading, read one row after another by one thread:
    // the sample normals of the two sample rows a row blends are kept for the next rows, which
    // mostly blend the same ones.
    class ShadeReader {
    public:
        explicit ShadeReader(const ElevationTileGrid& grid);
        // One value per column: 0 to 255, or the elevation answer of a tile not in a buffer.
        void rowShades(size_t row, double* out);

    private:
        struct NormalRow {
            size_t window = SIZE_MAX;
            int sampleRow = 0;
            std::vector<ElevationNormal> normals;
        };
        void fill(NormalRow& row, size_t window, int sampleRow) const;

        const ElevationTileGrid& grid_;
        std::vector<NormalRow> normalRows_; // per tile column: the upper row, then the lower
        std::vector<double> blends_;
    };

private:
    // The part of one tile the points read: its samples over rows top.. and columns left..,
    // taken from the tile's edge where the range reaches past it.
    struct Window {
        int32_t answer = 0; // a buffer index, or the elevation answer of a tile not in one
        bool feet = false;
        int top = 0, left = 0, width = 0;
        std::vector<float> heights;
        int normalLeft = 0, normalWidth = 0; // the columns whose normals the points blend
    };
    // Columns begin..end read the same tile column.
    struct ColumnRun {
        size_t begin = 0, end = 0;
        size_t tile = 0;
    };
    size_t windowIndex(size_t row, const ColumnRun& run) const { return rowTile_[row] * tileColumns_ + run.tile; }
    const Window& window(size_t row, const ColumnRun& run) const { return windows_[windowIndex(row, run)]; }

    std::vector<ElevationRowSpot> rows_;
    std::vector<ElevationColumnSpot> columns_;
    std::vector<size_t> rowTile_;
    std::vector<ColumnRun> runs_;
    size_t tileColumns_ = 0;
    std::vector<Window> windows_;
    // With shading, per column: its sample column from its window's first normal, and fx.
    std::vector<int> shadeColumns_;
    std::vector<double> fx_;
    bool queuedAny_ = false;
};

// Whether the lights of grid rows and the relief colours are worked out by the portable code
// alone, also where vector forms are compiled (the tests compare the forms).
bool portableReliefPathsOnly();
#ifdef MW_TEST_HOOKS
void usePortableReliefPathsOnly(bool portable);
#endif

} // namespace terrakit
