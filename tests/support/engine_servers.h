#pragma once
// Every server the engine fetches from, the template rows and the services behind the other
// sets, pointed at one port on 127.0.0.1 while the object lives; the engine's map settings as
// they were afterwards.
#include <cstdint>
#include <string>

#include "terrakit/tiles/map_settings.h"

namespace testing_support {

class EngineServersOnLoopback {
public:
    explicit EngineServersOnLoopback(uint16_t port) : saved_(terrakit::mapSettings)
    {
        const std::string host = "127.0.0.1:" + std::to_string(port);
        for (int row = 0; row < terrakit::kTileServerCount; ++row)
            terrakit::setServerHost(row, host);
        terrakit::MapSettings& settings = terrakit::mapSettings;
        for (terrakit::ServiceEndpoint* service :
            {&settings.landsatWms, &settings.elevationWms, &settings.canadianTopoWms, &settings.censusMapServer,
                &settings.utmTileServer, &settings.nationalMapBasemap, &settings.nationalMapImagery,
                &settings.globalMosaicWms, &settings.alaskaImageryWms})
            *service = {false, "127.0.0.1", port};
    }
    ~EngineServersOnLoopback() { terrakit::mapSettings = saved_; }
    EngineServersOnLoopback(const EngineServersOnLoopback&) = delete;
    EngineServersOnLoopback& operator=(const EngineServersOnLoopback&) = delete;

private:
    terrakit::MapSettings saved_;
};

} // namespace testing_support
