/*
 * Checks how a downloaded tile is recognised as a server's "no data" placeholder. One synthetic
 * JPEG-like byte block serves as the reference, given either as a file or as a SHA-256 digest, and
 * the same block with small changes must no longer match. The reference goes in through
 * setNoDataTileReference, and isNoDataTile then judges raw bytes.
 */
#include "terrakit/tiles/no_data_tile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <vector>

#include "terrakit/tiles/map_settings.h"

#include "tests/support/temp_dir.h"

namespace terrakit {
namespace {

// A stand-in for a server's placeholder JPEG: SOI, APP0 length, "JFIF", then some bytes.
std::vector<uint8_t> placeholder()
{
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
    // The cast keeps the low 8 bits, so i = 37 gives 259 and is stored as 3. With the 11 header
    // bytes the block is 211 bytes long and identical on each call.
    for (int i = 0; i < 200; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 7));
    return bytes;
}

class NoDataTileTest : public ::testing::Test {
protected:
    // Restores the default map settings so that one case's changes don't carry over to the next.
    void TearDown() override { mapSettings = defaultMapSettings(); }
    testing_support::TempDir dir;
};

TEST_F(NoDataTileTest, OffWhileNoReferenceIsSet)
{
    std::vector<uint8_t> tile = placeholder();
    EXPECT_FALSE(isNoDataTile(tile.data(), tile.size()));
}

TEST_F(NoDataTileTest, FileReferenceMatchesTheTailOfAResponseExactly)
{
    std::vector<uint8_t> reference = placeholder();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is used as a reference.
    std::ofstream(dir.file("nodata.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(reference.data()), static_cast<std::streamsize>(reference.size()));
    setNoDataTileReference(dir.file("nodata.jpg"));

    EXPECT_TRUE(isNoDataTile(reference.data(), reference.size()));
    std::vector<uint8_t> changed = reference;
    // Same length, with one bit flipped in the last byte, so a check of size or header alone would
    // wrongly match.
    changed.back() ^= 1;
    EXPECT_FALSE(isNoDataTile(changed.data(), changed.size()));
    std::vector<uint8_t> longer = reference;
    longer.push_back(0);
    EXPECT_FALSE(isNoDataTile(longer.data(), longer.size()));
    // 300 bytes of 'A' are longer than the reference but contain no JPEG header at all.
    std::vector<uint8_t> noMarker(300, 0x41);
    EXPECT_FALSE(isNoDataTile(noMarker.data(), noMarker.size()));
}

TEST_F(NoDataTileTest, HashReference)
{
    // sha256 of the placeholder above, as sha256sum prints it.
    std::vector<uint8_t> reference = placeholder();
    std::ofstream(dir.file("nodata.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(reference.data()), static_cast<std::streamsize>(reference.size()));
    FILE* pipe = popen(("sha256sum " + dir.file("nodata.jpg")).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // 64 hex digits plus a terminating zero. fread adds no terminator, so the zero-filled array
    // supplies it, and reading just 64 bytes leaves out the file name that sha256sum prints after
    // the digest.
    char digest[65] = {};
    ASSERT_EQ(fread(digest, 1, 64, pipe), 64u);
    pclose(pipe);
    setNoDataTileReference(std::string("sha256:") + digest);
    EXPECT_TRUE(isNoDataTile(reference.data(), reference.size()));
    // Index 20 is past the header: it is the generated byte for i = 9, which changes from 63 to
    // 62.
    reference[20] ^= 1;
    EXPECT_FALSE(isNoDataTile(reference.data(), reference.size()));
}

} // namespace
} // namespace terrakit
