#pragma once
// Exif data of JPEG photographs: the APP1 "Exif" segment's TIFF structure, read with every
// offset and count checked against the bytes present, since photos come from anywhere: the
// orientation of the first image directory, which the photo layer needs to show a photo upright,
// and the capture time and GPS position the photo tools place photos by.
//
// Directories are walked at most once each and at most kMaxExifDepth deep, so a block whose
// links form a cycle ends.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// The Exif (TIFF) block inside a JPEG's APP1 segment, when the JPEG has one before its first
// scan and after at most maxSegmentsBefore other segments; the span points into data.
std::optional<std::span<const uint8_t>> findExifBlock(
    std::span<const uint8_t> data, size_t maxSegmentsBefore = std::numeric_limits<size_t>::max());

// The value of tag 0x0112 of the first image directory: 1 to 8 (1 upright, 3 upside down, 6 and
// 8 turned a quarter, 2, 4, 5 and 7 their mirror images); 0 when the photo says nothing usable.
int16_t readExifOrientation(std::span<const uint8_t> jpeg);
// The same for a TIFF block as findExifBlock returns it.
int16_t readTiffOrientation(std::span<const uint8_t> tiff);

// Directories nested deeper than this below IFD0 are not walked.
inline constexpr int kMaxExifDepth = 8;
// The photo reader looks at the Exif segment only when at most one segment (the JFIF header)
// stands before it.
inline constexpr size_t kExifSegmentsBefore = 1;

// Answers of readJpegExif and processExifBlock.
inline constexpr int kExifRead = 0;
inline constexpr int kExifUnreadable = 1;
inline constexpr int kExifBadHeader = -1; // orientation mode only

// Reads the photo at path (fileName: its name without folder). Without orientationOnly: 0 when
// its Exif block was read, and then a record is appended to list when it holds a
// DateTimeOriginal or a GPS latitude; 1 when the file is not a JPEG with a readable Exif block.
// With orientationOnly: the IFD0 Orientation value (1 to 8 in a well-formed file), 0 when IFD0
// has none, -1 when the TIFF header or IFD0 is bad, 1 when the file has no Exif block; list is
// not touched.
int readJpegExif(
    const std::string& fileName, std::vector<PhotoRecord>& list, const std::string& path, bool orientationOnly);

// Walks a TIFF block into record; keep is set when it holds a DateTimeOriginal or a GPS
// latitude. South and west positions come out negative. 0, or 1 when the header or IFD0 is bad.
int processExifBlock(std::span<const uint8_t> tiff, PhotoRecord& record, bool& keep);

// One component of an Exif value of TIFF type `format` stored at value, in the block's byte
// order (little set for "II"): integers and rationals as numbers (a zero denominator gives 0),
// texts and undefined bytes 0. value must hold the component's bytes.
double convertExifValue(int format, const uint8_t* value, bool little);

// "YYYY:MM:DD hh:mm:ss" as a broken-down time; false unless all six numbers are there.
bool parseExifDateTime(const char* text, std::tm& out);
// The camera's clock reading of such a text counted as UTC (cameras keep no zone), 0 when it
// cannot be read.
int64_t exifClockTime(const char* text);

} // namespace terrakit
