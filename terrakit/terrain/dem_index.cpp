#include "terrakit/terrain/dem_index.h"

#include <atomic>

namespace terrakit {
namespace {

std::atomic<int64_t> cacheBytes{0};

} // namespace

void setDemCacheBytes(int64_t bytes) { cacheBytes = bytes; }

int64_t demCacheBytes() { return cacheBytes.load(); }

void updateDemIndex(const std::string& /*demDir*/) { }

} // namespace terrakit
