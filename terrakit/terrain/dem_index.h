#pragma once
// The elevation-model folder and the budget of the elevation grids kept in memory.
#include <cstdint>
#include <string>

namespace terrakit {

// Bytes the elevation grids may take; the host gives megabytes at start-up.
void setDemCacheBytes(int64_t bytes);
int64_t demCacheBytes();

// Brings the index of the elevation-model folder up to date. The folder is given exactly as the
// host passes it (it ends with a path separator). Nothing is indexed yet: no elevation model
// reader exists, so the index stays empty.
void updateDemIndex(const std::string& demDir);

} // namespace terrakit
