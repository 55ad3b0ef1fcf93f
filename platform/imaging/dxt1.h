#pragma once
// DXT1 (BC1) blocks: 4 x 4 texels in 8 bytes, two 5:6:5 end colours and a 2-bit index per texel.
// With colour 0 above colour 1 the block has four colours (the ends and their thirds); otherwise
// three (the ends and their midpoint) and index 3 is transparent black. Texels are 0xAARRGGBB,
// rows top first.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

void decodeDxt1Block(const uint8_t block[8], uint32_t out[16]);
// The block's four colours: texel (x, y) is palette[block[4 + y] >> 2x & 3].
void dxt1BlockPalette(const uint8_t block[8], uint32_t palette[4]);

// Texels with alpha below 128 are transparent; a block with one takes the three-colour mode.
// Opaque blocks take the four-colour mode, except a solid colour that 5:6:5 holds exactly.
// Deterministic: the same texels always give the same bytes.
void encodeDxt1Block(const uint32_t texels[16], uint8_t block[8]);

// A whole picture (pitch in pixels) as rows of (width + 3) / 4 blocks, top row first. Blocks
// over the right and bottom edges repeat the last column and row.
std::vector<uint8_t> encodeDxt1(const uint32_t* pixels, int width, int height, size_t pitch);

// The block at block column bx, row by of the picture, edges repeated as encodeDxt1 does.
void gatherBlock(const uint32_t* pixels, int width, int height, size_t pitch, int bx, int by, uint32_t texels[16]);

} // namespace imaging
