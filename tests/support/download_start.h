#pragma once
// Starts the network and the given number of download threads with otherwise default settings.
#include <gtest/gtest.h>

#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"

namespace testing_support {

inline void startDownloadThreadsWith(int threads)
{
    terrakit::NetworkSettings settings;
    settings.numDownloadThreads = threads;
    terrakit::setNetworkSettings(settings);
    ASSERT_TRUE(terrakit::initNetwork());
    ASSERT_TRUE(terrakit::startDownloadThreads());
}

} // namespace testing_support
