#pragma once
// Recognises a server's "no data" placeholder image by comparing a response with a reference
// the user supplies (a file, or "sha256:" and the digest of that image). With no reference
// set, nothing is taken for a placeholder.
#include <cstddef>
#include <cstdint>

namespace terrakit {

// True when the response ends with an exact copy of the reference JPEG: its "JFI" marker is
// found at offset i and the bytes from i - 6 to the end are the reference.
bool isNoDataTile(const uint8_t* response, size_t size);

} // namespace terrakit
