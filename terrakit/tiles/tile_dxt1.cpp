#include "terrakit/tiles/tile_dxt1.h"

namespace terrakit {

bool convertTileToDds(const std::string& /*response*/, int32_t /*tileSet*/, std::vector<uint8_t>& dds)
{
    dds.clear();
    return false;
}

} // namespace terrakit
