#pragma once
// A hill as Web Mercator terrain tiles in the disk tile store, as the downloads leave them: PNGs
// made here (elevation = red x 256 + green + blue / 256 - 32768 m), each behind the server's
// whole answer. The engine's tests and the program's write the same store.
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/imaging/image.h"

#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_store.h"

namespace terrakit::testing {

// The hill: a bell 900 m high over a plain at 1600 m.
constexpr double kHillLat = 40.0, kHillLon = -105.3;
constexpr double kHillPlainMetres = 1600, kHillHeightMetres = 900, kHillSpreadDegrees = 0.012;
constexpr int kHillTerrainEdge = 256;
// Terrain tiles of every zoom a view of the hill might read, over a box well beyond the hill.
constexpr int kHillFirstZoom = 9, kHillLastZoom = 13;
constexpr double kHillStoredHalfWidthDegrees = 0.08;
// The terrain tile set of zoom 0; zoom z is this set minus z.
constexpr int32_t kTerrainSetOfZoomZero = 2380;

inline double hillMetres(double lat, double lon)
{
    const double dLat = lat - kHillLat, dLon = (lon - kHillLon) * std::cos(kHillLat * M_PI / 180);
    return kHillPlainMetres +
        kHillHeightMetres * std::exp(-(dLat * dLat + dLon * dLon) / (2 * kHillSpreadDegrees * kHillSpreadDegrees));
}

inline double mercatorTileLon(double x, int zoom) { return x / (1 << zoom) * 360 - 180; }
inline double mercatorTileLat(double y, int zoom)
{
    const double n = M_PI - 2 * M_PI * y / (1 << zoom);
    return std::atan(std::sinh(n)) * 180 / M_PI;
}
inline int mercatorColumnOf(double lon, int zoom)
{
    return static_cast<int>(std::floor((lon + 180) / 360 * (1 << zoom)));
}
inline int mercatorRowOf(double lat, int zoom)
{
    const double phi = lat * M_PI / 180;
    return static_cast<int>(std::floor((1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 * (1 << zoom)));
}

// One terrain tile of the hill as the server answered it, head and PNG.
inline std::vector<uint8_t> hillTerrainAnswer(int x, int y, int zoom)
{
    imaging::Image image;
    image.width = image.height = kHillTerrainEdge;
    image.pixels.resize(kHillTerrainEdge * kHillTerrainEdge);
    for (int r = 0; r < kHillTerrainEdge; ++r)
        for (int c = 0; c < kHillTerrainEdge; ++c) {
            const double lat = mercatorTileLat(y + (r + 0.5) / kHillTerrainEdge, zoom);
            const double lon = mercatorTileLon(x + (c + 0.5) / kHillTerrainEdge, zoom);
            const double coded = (hillMetres(lat, lon) + 32768) * 256;
            const auto v = static_cast<uint32_t>(coded);
            image.pixels[static_cast<size_t>(r) * kHillTerrainEdge + static_cast<size_t>(c)] = 0xFF000000u | v;
        }
    std::vector<uint8_t> png;
    EXPECT_TRUE(imaging::encodeImage(image, imaging::FileFormat::Png, png));
    // The downloads keep the whole answer of the server, its head included; the store writes its
    // own header over the head's first bytes.
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(png.size()) +
        "\r\nCache-Control: max-age=86400\r\n\r\n";
    std::vector<uint8_t> answer(head.begin(), head.end());
    answer.insert(answer.end(), png.begin(), png.end());
    return answer;
}

// Appends the hill's terrain tiles to the open store.
inline void storeHillTiles()
{
    for (int zoom = kHillFirstZoom; zoom <= kHillLastZoom; ++zoom) {
        const int west = mercatorColumnOf(kHillLon - kHillStoredHalfWidthDegrees, zoom);
        const int east = mercatorColumnOf(kHillLon + kHillStoredHalfWidthDegrees, zoom);
        const int north = mercatorRowOf(kHillLat + kHillStoredHalfWidthDegrees, zoom);
        const int south = mercatorRowOf(kHillLat - kHillStoredHalfWidthDegrees, zoom);
        for (int x = west; x <= east; ++x)
            for (int y = north; y <= south; ++y) {
                const std::vector<uint8_t> answer = hillTerrainAnswer(x, y, zoom);
                ASSERT_GE(appendTile(kTerrainSetOfZoomZero - zoom, x, y, 0, answer.data(), answer.size()), 0);
            }
    }
    mergeNewEntries();
}

// A store in the folder holding the hill and nothing else, closed again for a program to open.
// The tile sets' catalogue keys the index records: it is read first, as the engine's start does.
inline void writeHillStore(const std::string& folder)
{
    ASSERT_TRUE(initTileSetCatalog());
    setMapDataDir(folder);
    ASSERT_TRUE(initIndexFile());
    storeHillTiles();
    closeIndexFiles();
    setMapDataDir(std::string());
}

} // namespace terrakit::testing
