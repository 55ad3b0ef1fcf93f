#pragma once
// Fetching one queued tile: the request for its service goes out on the download thread's
// connection slot, and the answer is sorted into tile bytes, a tile the server does not have, a
// failure to try again later, or a condition the download thread acts on.
#include <atomic>
#include <cstdint>
#include <string>

#include "terrakit/tiles/tile_requests.h"

namespace terrakit {

// Results of fetchTile beside the positive byte count.
inline constexpr int kFetchFailed = -1;
// A whole answer that names no picture type (an error page sent as a success).
inline constexpr int kFetchNotATile = -3;
inline constexpr int kFetchWmsResting = -4;
// A paced server (elevation tiles) gave no answer at all: it cannot be reached now.
inline constexpr int kFetchHostSilent = -6;
inline constexpr int kFetchBadPathTemplate = -8;
inline constexpr int kFetchBadHostTemplate = -9;
inline constexpr int kFetchNoSuchTile = -20;
inline constexpr int kFetchWmsNotImage = -41;

struct TileFetchState {
    // Failed fetches since downloading was last switched on; the download threads switch it off
    // when too many pile up.
    std::atomic<int32_t> downloadFailures{0};
    // Seconds since 1970 before which no Landsat, elevation or custom WMS request is sent.
    std::atomic<int64_t> wmsRetryAfter{0};
    // A custom WMS server that answers with something other than an image has been reported
    // (once per engine run).
    std::atomic<bool> wmsNonImageReported{false};
};
TileFetchState& tileFetchState();

// Where the view is centred: some servers stand in for others far from their region.
struct ViewCentre {
    double lon = 0;
    double lat = 0;
};

// Fetches the tile of request on slot into response: the bytes of the tile response (behind the
// lead-in where a chunked body was decoded), or one of the kFetch results.
int fetchTile(int slot, const TileRequest& request, const ViewCentre& centre, std::string& response);

// A tile answer that arrived whole and holds no picture that can be read: a failed fetch, after
// which the WMS services rest as after any other.
void countUnreadableTile(const TileRequest& request);

// The partner server's answer to a challenge: MD5 (RFC 1321) of the secret followed by the
// challenge, as 32 lowercase hexadecimal digits.
std::string partnerChallengeAnswer(const std::string& secret, const std::string& challenge);

} // namespace terrakit
