/*
 * Builds small BMP, PCX, TGA, GIF, DDS, PNG and JPEG files in memory from a few header fields, so
 * that a test can set one field wrong and leave the rest sound. Multi-byte fields go out low byte
 * first, except in PNG and JPEG, which store the high byte first. Payloads are appended as given
 * and not compared with the declared size, so a mismatch is up to the caller. The output of gifLzw
 * is meant as the last argument of gif.
 */
#pragma once
// Small images built byte by byte, for layouts no tool at hand writes and for broken files.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/platform/imaging/fixture_files.h"

namespace imaging::testing {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, so 0x12345678 becomes 78 56 34 12.
inline void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Bytes is an alias of a std type, so argument-dependent lookup does not find this operator: code
// outside the namespace needs a using directive for it.
inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A BMP with a 40-byte header, `paletteEntries` grey entries (all of them used unless
// `colorsUsed` says otherwise), then `pixels`.
inline Bytes bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& pixels,
    uint32_t paletteEntries = 0, int64_t colorsUsed = -1, int64_t offsetOverride = -1)
{
    Bytes b{'B', 'M'};
    // With 4 palette entries the pixels start at 14 + 40 + 16 = 70. An override changes only the
    // header fields; the palette and pixels stay where they are. The defaults are -1 in 64 bits so
    // that 0 can be asked for explicitly.
    const uint32_t offset = offsetOverride >= 0 ? uint32_t(offsetOverride) : 14 + 40 + paletteEntries * 4;
    put32(b, offset + uint32_t(pixels.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, bits);
    put32(b, compression);
    put32(b, uint32_t(pixels.size()));
    put32(b, 0);
    put32(b, 0);
    put32(b, colorsUsed >= 0 ? uint32_t(colorsUsed) : paletteEntries);
    put32(b, 0);
    for (uint32_t i = 0; i < paletteEntries; ++i)
        b.insert(b.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    return b + pixels;
}

// A PCX header with the given window, layout and encoding, followed by `data`.
inline Bytes pcx(int xmax, int ymax, uint8_t bits, uint8_t planes, uint16_t bytesPerLine, const Bytes& data,
    uint8_t encoding = 1, int xmin = 0)
{
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = encoding;
    b[3] = bits;
    b[4] = uint8_t(xmin);
    b[5] = uint8_t(xmin >> 8);
    // The window's maximum is inclusive: a picture 5 pixels wide from xmin 0 has xmax 4. The
    // minimum y stays 0 from the fill.
    b[8] = uint8_t(xmax);
    b[9] = uint8_t(xmax >> 8);
    b[10] = uint8_t(ymax);
    b[11] = uint8_t(ymax >> 8);
    b[65] = planes;
    b[66] = uint8_t(bytesPerLine);
    b[67] = uint8_t(bytesPerLine >> 8);
    return b + data;
}

inline Bytes tga(uint8_t type, uint16_t width, uint16_t height, uint8_t bits, const Bytes& rest, uint8_t mapType = 0,
    uint16_t mapLength = 0, uint8_t idLength = 0, uint8_t descriptor = 0x20, uint8_t mapBits = 24)
{
    // `rest` follows the 18-byte header directly, so it must hold the id text, the colour map and
    // the pixels, in that order, as far as the header declares them.
    Bytes b{idLength, mapType, type, 0, 0, uint8_t(mapLength), uint8_t(mapLength >> 8), uint8_t(mapType ? mapBits : 0),
        0, 0, 0, 0};
    put16(b, width);
    put16(b, height);
    b.push_back(bits);
    b.push_back(descriptor); // 0x20: rows top first
    return b + rest;
}

// A GIF whose LZW stream clears the table before every pixel, so every code stays 3 bits wide.
inline Bytes gifLzw(const Bytes& indexes, bool truncate = false)
{
    // Code 4 clears the table and 5 ends the stream, which leaves 0 to 3 as valid indexes.
    std::vector<int> codes{4};
    for (uint8_t i : indexes) {
        codes.push_back(i);
        codes.push_back(4);
    }
    codes.push_back(5);
    Bytes packed;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
        // Codes are packed from the lowest bit up. A single index 1 gives the codes 4, 1, 4, 5,
        // which pack into 0C 0B.
        acc |= uint32_t(c) << bits;
        bits += 3;
        while (bits >= 8) {
            packed.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        packed.push_back(uint8_t(acc));
    if (truncate)
        packed.resize(packed.size() / 2);
    // The data is one sub-block with a one-byte length, so it may hold at most 255 bytes, which
    // 339 indexes fill. A truncated stream gets the length of its shortened data, but no
    // terminator or trailer.
    Bytes b{2, uint8_t(packed.size())};
    b.insert(b.end(), packed.begin(), packed.end());
    if (!truncate)
        b.insert(b.end(), {0, ';'});
    return b;
}

inline Bytes gif(uint16_t screenW, uint16_t screenH, bool globalTable, uint16_t left, uint16_t top, uint16_t w,
    uint16_t h, const Bytes& lzw)
{
    Bytes b{'G', 'I', 'F', '8', '9', 'a'};
    put16(b, screenW);
    put16(b, screenH);
    b.insert(b.end(), {uint8_t(globalTable ? 0x80 : 0x00), 0, 0}); // a 2-entry table when present
    if (globalTable)
        b.insert(b.end(), {255, 0, 0, 0, 0, 255});
    b.push_back(',');
    put16(b, left);
    put16(b, top);
    put16(b, w);
    put16(b, h);
    b.push_back(0);
    return b + lzw;
}

inline Bytes dds(uint32_t width, uint32_t height, const char* fourCc, size_t blockBytes)
{
    Bytes b{'D', 'D', 'S', ' '};
    put32(b, 124);
    put32(b, 0x1007);
    put32(b, height);
    put32(b, width);
    // Zeros fill the header up to the pixel format, which starts 72 bytes after the magic; the
    // second resize pads to the full 128 bytes.
    b.resize(4 + 72, 0);
    put32(b, 32);
    put32(b, 0x4);
    b.insert(b.end(), fourCc, fourCc + 4);
    b.resize(4 + 124, 0);
    b.resize(b.size() + blockBytes, 0x55);
    return b;
}

// An uncompressed DDS: the pixel format's flags, bit count and red, green, blue and alpha masks,
// a pitch (0: none given), then `pixels`.
inline Bytes rgbDds(uint32_t width, uint32_t height, uint32_t pitch, uint32_t formatFlags, uint32_t bits,
    const uint32_t (&masks)[4], const Bytes& pixels)
{
    Bytes b{'D', 'D', 'S', ' '};
    put32(b, 124);
    // The 0x8 flag is set only along with a pitch, so 0 leaves both the flag and the field empty.
    put32(b, 0x1007 | (pitch ? 0x8 : 0));
    put32(b, height);
    put32(b, width);
    put32(b, pitch);
    b.resize(4 + 72, 0);
    put32(b, 32);
    put32(b, formatFlags);
    put32(b, 0);
    put32(b, bits);
    for (uint32_t mask : masks)
        put32(b, mask);
    b.resize(4 + 124, 0);
    return b + pixels;
}

// Declared early for pngWithHeader. The default argument stands here and may not be repeated at
// the definition.
inline Bytes pngChunk(const char* type, const Bytes& data, bool breakCrc = false);

inline Bytes pngWithHeader(uint32_t width, uint32_t height, bool breakCrc = false)
{
    Bytes ihdr;
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            ihdr.push_back(uint8_t(v >> s));
    };
    be32(width);
    be32(height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    // The file ends after this chunk, 33 bytes in all, so it has a size to read but no pixel data.
    return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + pngChunk("IHDR", ihdr, breakCrc);
}

// Bitwise CRC-32 as PNG uses it, lowest bit first, with the register inverted at the start and at
// the end.
inline uint32_t crc32(const Bytes& data)
{
    uint32_t c = 0xFFFFFFFF;
    for (uint8_t byte : data) {
        c ^= byte;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFF;
}

inline Bytes pngChunk(const char* type, const Bytes& data, bool breakCrc)
{
    Bytes b;
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(data.size() >> s));
    Bytes typed(type, type + 4);
    typed = typed + data;
    // The CRC covers the type and the data but not the length. Flipping one bit makes it certain
    // to be wrong.
    uint32_t crc = crc32(typed) ^ (breakCrc ? 1u : 0u);
    b = b + typed;
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(crc >> s));
    return b;
}

inline Bytes jpegWithSize(uint16_t width, uint16_t height)
{
    Bytes b = readFixture("grey-5x3.jpg");
    // The bound keeps b[i + 8] inside the data. Only the first match is patched, and the scan
    // stays as it was, so the header can claim a size the data does not have. Without a match the
    // bytes come back unchanged.
    for (size_t i = 0; i + 8 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) { // SOF0: length, precision, height, width
            b[i + 5] = uint8_t(height >> 8);
            b[i + 6] = uint8_t(height);
            b[i + 7] = uint8_t(width >> 8);
            b[i + 8] = uint8_t(width);
            break;
        }
    return b;
}

inline Bytes cut(Bytes b, size_t size)
{
    // The minimum keeps a size beyond the end from growing the data with zeros.
    b.resize(std::min(size, b.size()));
    return b;
}

} // namespace imaging::testing
