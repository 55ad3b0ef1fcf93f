#pragma once
// The disk tile store in the map data folder: append-only blob files "Maps%d.dat" and the index
// "MapIndex.dat" of 28-byte entries saying where each tile's bytes lie. The index is read and
// sorted at start-up; tiles stored since then are kept in a second, unsorted list until a merge.
// Also the in-memory list of tiles their servers do not have.
//
// indexLock guards the index, the blob files and the lists; missingTilesLock the missing list.
// No operation holds both.
//
// Index entries are checked before use (blob file, range within it, size): an entry that fails
// counts as not stored and is invalidated, so that the tile is fetched again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terrakit/core/engine_locks.h"

namespace terrakit {

inline constexpr size_t kTileBlobHeaderBytes = 100;
// A blob file that already extends beyond this gets no more blobs: the next one is started.
inline constexpr uint64_t kBlobFileRollover = 655360000;

// Taken after the request-queue lock; never together.
extern EngineLock indexLock;
extern EngineLock missingTilesLock;

// The map data folder; set by engine start-up before initIndexFile.
void setMapDataDir(const std::string& folder);
const std::string& mapDataDir();

// Opens or creates the store; false after a fatal message box.
bool initIndexFile();
void closeIndexFiles();
bool readOnlyStore();

// Stores one tile: length, or -1 when writing failed or the store is read-only (the download is
// then a failure). A failed write gives downloading up, its box told once on the UI thread.
int appendTile(int32_t tileSet, int32_t x, int32_t y, uint8_t zone, const uint8_t* data, size_t length);
bool isTileOnDisk(int32_t tileSet, int32_t x, int32_t y, uint8_t zone);
// Reads the tile's blob into buffer (sized to the blob): its size, or 0 when it is not stored or
// could not be read (the bad entry is then invalidated).
size_t getTileFromDisk(int32_t tileSet, int32_t x, int32_t y, uint8_t zone, std::vector<uint8_t>& buffer);
void invalidateEntry(int32_t x, int32_t y, int32_t tileSet, uint8_t zone);
// Invalidates every stored tile of the tile sets firstSet to lastSet; how many there were.
size_t invalidateTileSets(int32_t firstSet, int32_t lastSet);
void mergeNewEntries();

void markTileMissing(int32_t x, int32_t y, int32_t tileSet, uint8_t zone);
bool isTileMissing(int32_t x, int32_t y, int32_t tileSet, uint8_t zone);

// Converting a store of the older index format: pending from initIndexFile until the manager
// thread has run convertIndexFile.
bool indexConvertPending();
int convertIndexFile();
// Wakes the manager thread to run the conversion; installed by the control shell. Installing it
// while a conversion is pending wakes at once.
void setIndexConversionWake(std::function<void()> wake);
// Shows the conversion's text on the map and repaints; an empty text ends the display. Called
// with no engine lock held. Installed by the control shell.
void setIndexConversionProgress(std::function<void(const std::string& text)> show);

} // namespace terrakit
