#pragma once
// Bounds every decoder checks before it allocates: a hostile header must not make us reserve
// gigabytes, and a declared size must be reachable from the bytes actually present.
#include <cstddef>
#include <cstdint>
#include <string>

namespace imaging {

inline constexpr int kMaxImageSide = 32768;
inline constexpr uint64_t kMaxImagePixels = 64ull * 1024 * 1024; // 256 MB of BGRA

// False with an error text unless 1 <= width, height <= kMaxImageSide and the pixel count
// stays within kMaxImagePixels.
bool checkImageSize(long long width, long long height, std::string* error);

// False with an error text when `size` bytes, at most `pixelsPerByte` pixels each, cannot
// fill width x height pixels: the ceiling a compression scheme puts on a declared size.
bool checkReachable(long long width, long long height, size_t size, uint64_t pixelsPerByte, std::string* error);

// Sets *error (when given) and returns false, so failure paths stay one line.
bool fail(std::string* error, const std::string& text);

} // namespace imaging
