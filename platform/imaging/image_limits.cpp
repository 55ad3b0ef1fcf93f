/*
 * Tests declared picture sizes and reports failures, so that decoders can refuse a header before
 * allocating for it.
 */
#include "platform/imaging/image_limits.h"

namespace imaging {

bool fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

bool checkImageSize(long long width, long long height, std::string* error)
{
    if (width <= 0 || height <= 0)
        return fail(error, "image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")");
    // The sides are tested first, which keeps the product within 2^30. A 32768 x 2048 picture
    // meets the pixel limit exactly and passes.
    if (width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxImagePixels)
        return fail(error, "image too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
    return true;
}

bool checkReachable(long long width, long long height, size_t size, uint64_t pixelsPerByte, std::string* error)
{
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Dividing avoids overflow in size * pixelsPerByte; the rounding down favours accepting.
    if (pixels / pixelsPerByte > size)
        return fail(error, "image data too short for its declared size");
    return true;
}

} // namespace imaging
