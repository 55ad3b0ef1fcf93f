// Reads arbitrary bytes as a shape file set and computes the statistics and bounds a loaded layer
// gets. The input is the .shp, the .shx and the .dbf, each but the last after its length as four
// bytes, little-endian; they are written to a private folder because the library reads files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "terrakit/formats/shapefile.h"

#include "tests/fuzz/layer_fuzz_checks.h"

namespace shapefile_fuzz {

namespace {

std::string_view takeShapeMember(std::string_view& input)
{
    if (input.size() < 4)
        return std::exchange(input, {});
    const auto* b = reinterpret_cast<const unsigned char*>(input.data());
    const size_t length = std::min<size_t>(b[0] | b[1] << 8 | b[2] << 16 | size_t{b[3]} << 24, input.size() - 4);
    const std::string_view member = input.substr(4, length);
    input.remove_prefix(4 + length);
    return member;
}

// A folder of this process, removed with its files when the process ends.
struct ShapeFuzzFolder {
    ShapeFuzzFolder()
    {
        std::string pattern = "/tmp/shapefile-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ShapeFuzzFolder()
    {
        for (const char* extension : {".shp", ".shx", ".dbf"})
            ::unlink((path + "/input" + extension).c_str());
        ::rmdir(path.c_str());
    }
    std::string path;
};

const std::string& shapeFuzzFolder()
{
    static const ShapeFuzzFolder folder;
    return folder.path;
}

void writeShapeMember(const std::string& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int oneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string base = shapeFuzzFolder() + "/input";
    writeShapeMember(base + ".shp", takeShapeMember(input));
    writeShapeMember(base + ".shx", takeShapeMember(input));
    writeShapeMember(base + ".dbf", input);
    terrakit::Layer layer;
    if (terrakit::readTrack_SHP(base + ".shp", layer) == 0)
        exerciseLoadedLayer(layer);
    return 0;
}

} // namespace shapefile_fuzz
