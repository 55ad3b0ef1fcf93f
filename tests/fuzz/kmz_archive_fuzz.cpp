// Takes arbitrary bytes as a KMZ archive: the archive reader needs a file, so the bytes go to an
// in-memory file named by its descriptor; its KML member, if any, is read as a layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "terrakit/formats/kml_reader.h"
#include "terrakit/model/layer_store.h"

#include "tests/fuzz/layer_fuzz_checks.h"

namespace kmz_archive_fuzz {

namespace {

// The in-memory file every input is written to, made once.
int archiveDescriptor()
{
    static const int fd = ::memfd_create("kmz-fuzz-input", MFD_CLOEXEC);
    return fd;
}

} // namespace

int oneInput(const uint8_t* data, size_t size)
{
    const int fd = archiveDescriptor();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::string document;
    if (!terrakit::extractKmzDocument(path, document))
        return 0;
    terrakit::Layer layer;
    if (terrakit::readKmlDocument(document, "/fuzz/input.kmz", layer) == 0)
        exerciseLoadedLayer(layer);
    return 0;
}

} // namespace kmz_archive_fuzz
