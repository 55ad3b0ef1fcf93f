#include "terrakit/tiles/download_threads.h"

// Stand-in until the threads land.
namespace terrakit {

DownloadState& downloadState()
{
    static DownloadState state;
    return state;
}
void wakeDownloadThreads() { }
bool startDownloadThreads() { return true; }
void stopDownloadThreads() { }
bool downloadThreadsRunning() { return false; }

} // namespace terrakit
