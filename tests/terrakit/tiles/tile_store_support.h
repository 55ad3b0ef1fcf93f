#pragma once
// What the disk store's tests share: a store in a fresh folder with a scripted host, a control
// window that counts WM_DOWNLOADFAILED and a log; the records of the index file as raw bytes; the
// payloads the tests store (the same formula as tile_index_tool.py).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/win/messages.h"

#include "terrakit/core/control_messages.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_store.h"

#include "tests/support/temp_dir.h"

namespace terrakit::tile_store_test {

// A record of MapIndex.dat as the file holds it.
struct RawRecord {
    int32_t x = 0;
    int32_t y = 0;
    int32_t fileNumber = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t storedTileSet = 0;
    uint8_t zone = 0;
    uint8_t padding[3] = {0, 0, 0};
};
static_assert(sizeof(RawRecord) == 28, "the record layout of the index file");

constexpr size_t kHeaderBytes = 7;

inline std::string rawIndex(const std::vector<RawRecord>& records, const std::string& header = "INDEXV3")
{
    std::string bytes = header;
    for (const RawRecord& record : records)
        bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    return bytes;
}

inline std::vector<RawRecord> recordsOf(const std::string& indexBytes)
{
    std::vector<RawRecord> records;
    for (size_t at = kHeaderBytes; at + sizeof(RawRecord) <= indexBytes.size(); at += sizeof(RawRecord)) {
        RawRecord record;
        std::memcpy(&record, indexBytes.data() + at, sizeof record);
        records.push_back(record);
    }
    return records;
}

// The payload bytes of a tile: byte i is (seed + i) mod 256.
inline std::vector<uint8_t> tilePayload(int32_t x, int32_t y, int32_t storedSet, uint8_t zone, size_t length)
{
    const uint32_t seed = uint32_t(x) * 31u + uint32_t(y) * 17u + uint32_t(storedSet) * 7u + zone;
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i);
    return bytes;
}

// A tile's blob as stored with DXT1 off: the payload with "BEGIN TILE ..." and its zero byte
// written over its start.
inline std::vector<uint8_t> storedBlob(int32_t x, int32_t y, int32_t storedSet, uint8_t zone, size_t length)
{
    std::vector<uint8_t> blob = tilePayload(x, y, storedSet, zone, length);
    const std::string header = "BEGIN TILE x=" + std::to_string(x) + " y=" + std::to_string(y) +
        " z=" + std::to_string(zone) + " s=" + std::to_string(storedSet) + "     ";
    std::copy_n(header.c_str(), std::min(header.size() + 1, length), blob.begin());
    return blob;
}

inline std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

class TileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initTileSetCatalog());
        ASSERT_TRUE(initLogFile(logDir.file("store.log")));
        win::SetUiThread();
        window = win::CreateWindow([this](win::HWND, win::UINT message, win::WPARAM, win::LPARAM) {
            downloadFailures += message == WM_DOWNLOADFAILED;
            return win::LRESULT{0};
        });
        setControlWindow(window);
        setHostServices(&host);
        setUseDXT1(false);
        setMapDataDir(dir.path());
        downloadState().gaveUp = false;
    }
    void TearDown() override
    {
        closeIndexFiles();
        setUseDXT1(true);
        downloadState().gaveUp = false;
        win::PumpMessages();
        setHostServices(nullptr);
        setControlWindow(0);
        win::DestroyWindow(window);
        closeLogFile();
        // No box may ever be asked for while the store holds its lock.
        EXPECT_EQ(log().find("while an engine lock is held"), std::string::npos) << log();
    }

    std::string log() const { return testing_support::readFile(logDir.file("store.log")); }
    int postedDownloadFailures()
    {
        win::PumpMessages();
        return downloadFailures;
    }
    std::string indexBytes() const { return testing_support::readFile(dir.file("MapIndex.dat")); }
    std::vector<RawRecord> indexRecords() const { return recordsOf(indexBytes()); }

    // Stores the tile's payload of `length` bytes; the stored size.
    int store(int32_t tileSet, int32_t x, int32_t y, uint8_t zone, size_t length)
    {
        const std::vector<uint8_t> payload = tilePayload(x, y, tileSetRemap[size_t(tileSet)], zone, length);
        return appendTile(tileSet, x, y, zone, payload.data(), payload.size());
    }

    // The tile's blob as read back; empty when it is not stored.
    std::vector<uint8_t> read(int32_t tileSet, int32_t x, int32_t y, uint8_t zone)
    {
        std::vector<uint8_t> buffer(3, 0xEE);
        const size_t size = getTileFromDisk(tileSet, x, y, zone, buffer);
        EXPECT_EQ(size, buffer.size());
        return buffer;
    }

    testing_support::TempDir dir;
    testing_support::TempDir logDir;
    ScriptedHost host;
    win::HWND window = 0;
    int downloadFailures = 0;
};

} // namespace terrakit::tile_store_test
