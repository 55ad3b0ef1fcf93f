// The template tile servers as shipped, from the rows the program reads too. Hosts come from the
// settings; keys and the partner id are placeholders here and only ever filled in when a request is
// built.
#include "terrakit/tiles/tile_server_rows.h"

#include "platform/port/tile_servers.h"

namespace terrakit {

static_assert(port::kTileServerRowCount <= kTileServerCount, "a server's tile-set ids lie in the template block");

void fillTileServerRows(std::array<TileServer, kTileServerCount>& servers)
{
    servers.fill(TileServer{});
    for (int row = 0; row < port::kTileServerRowCount; ++row) {
        const port::TileServerRow& source = port::kTileServerRows[row];
        TileServer& server = servers[static_cast<size_t>(row)];
        server.name = source.name ? source.name : mapSettings.trailMapServerName;
        server.host = mapSettings.serverHosts[static_cast<size_t>(row)];
        server.pathTemplate = source.pathTemplate;
        server.maxZoom = source.maxZoom;
        server.numberedHost = source.numberedHost;
        server.osmCredit = source.osmCredit;
        server.partnerCredit = source.partnerCredit;
        server.osmCreditAnyThread = source.osmCreditAnyThread;
        server.useTls = source.useTls;
        server.inUse = 1;
    }
}

} // namespace terrakit
