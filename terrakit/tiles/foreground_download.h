#pragma once
// The foreground slot's download under way, as the host sees it: its expected size (for the
// progress event), whether progress is being shown, and the user's cancel.
#include <atomic>

namespace terrakit {

struct ForegroundDownload {
    // Expected bytes of the download; 0 when none.
    std::atomic<long> expectedSize{0};
    // Set by the control's data-file method around its download.
    std::atomic<bool> progressActive{false};
    std::atomic<bool> cancel{false};
};

ForegroundDownload& foregroundDownload();

} // namespace terrakit
