#pragma once
// Exif data of JPEG photographs: the APP1 "Exif" segment's TIFF structure, read with every
// offset and count checked against the bytes present, since photos come from anywhere. For now
// the orientation of the first image directory, which the photo layer needs to show a photo
// upright.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace terrakit {

// The Exif (TIFF) block inside a JPEG's APP1 segment, when the JPEG has one before its first
// scan; the span points into data.
std::optional<std::span<const uint8_t>> findExifBlock(std::span<const uint8_t> data);

// The value of tag 0x0112 of the first image directory: 1 to 8 (1 upright, 3 upside down, 6 and
// 8 turned a quarter, 2, 4, 5 and 7 their mirror images); 0 when the photo says nothing usable.
int16_t readExifOrientation(std::span<const uint8_t> jpeg);
// The same for a TIFF block as findExifBlock returns it.
int16_t readTiffOrientation(std::span<const uint8_t> tiff);

} // namespace terrakit
