// Feeds arbitrary bytes to the Exif reader, as a whole JPEG and as a bare TIFF block: the
// orientation must be 0 to 8, the photo walk must answer 0 or 1 and end on looping directories,
// and nothing may be read outside the bytes.
#include <cstdlib>
#include <span>

#include "terrakit/analysis/exif_reader.h"

namespace exif_reader_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    for (int16_t orientation : {terrakit::readExifOrientation(bytes), terrakit::readTiffOrientation(bytes)})
        if (orientation < 0 || orientation > 8)
            std::abort();
    if (const auto block = terrakit::findExifBlock(bytes))
        if (block->data() < data || block->data() + block->size() > data + size)
            std::abort();
    terrakit::PhotoRecord record;
    bool keep = false;
    const int result = terrakit::processExifBlock(bytes, record, keep);
    if (result != terrakit::kExifRead && result != terrakit::kExifUnreadable)
        std::abort();
    return 0;
}

} // namespace exif_reader_fuzz
