#include "terrakit/tiles/tile_fetch.h"

#include <ctime>
#include <openssl/evp.h>
#include <string_view>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/http_text.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/fetch_pacing.h"
#include "terrakit/tiles/http_body.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_urls.h"

namespace terrakit {
namespace {

constexpr int kWmsRestMs = 1000;
constexpr int64_t kWmsRestSeconds = 1;
// A forbidden answer weighs like many failures: the server has shut us out.
constexpr int32_t kForbiddenFailures = 20;
// The challenge follows "Invalid hash" and a short separator.
constexpr size_t kChallengeOffset = 17;
// A template server's "not found" counts as a missing tile only once the request has failed often.
constexpr int32_t kNotFoundRetriesBelow = 5;
// Template answers shorter than this are error pages, not tiles.
constexpr int kShortestTemplateAnswer = 400;
// The colour aerial's imagery answers a blank picture below this size where it has nothing.
constexpr int kSmallestAerialTile = 5000;

bool restsBetweenFailures(TileServiceKind kind)
{
    return kind == TileServiceKind::Landsat || kind == TileServiceKind::Elevation || kind == TileServiceKind::CustomWms;
}

int64_t nowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

void restWmsServices() { tileFetchState().wmsRetryAfter = nowSeconds() + kWmsRestSeconds; }

// True while the WMS services rest after a failure; a rest that is over is cleared.
bool wmsResting()
{
    TileFetchState& state = tileFetchState();
    int64_t until = state.wmsRetryAfter.load();
    if (until == 0)
        return false;
    if (nowSeconds() < until)
        return true;
    state.wmsRetryAfter = 0;
    return false;
}

void countFailures(int32_t count) { tileFetchState().downloadFailures += count; }

// The request and its text, built from the settings under sceneLock.
int buildRequest(const TileRequest& request, const ViewCentre& centre, const NetworkSettings& net,
    TileHttpRequest& built, std::string& text)
{
    TileUrlInput input{
        request.x, request.y, request.tileSet, request.zone, request.retriesLeft, centre.lon, centre.lat};
    EngineGuard lock(sceneLock);
    int result = buildTileRequest(input, net.keepAliveRequests, built);
    if (result != 0)
        return result;
    text = tileRequestText(built, {net.proxyOn, net.proxyAuth});
    return text.empty() ? kFetchFailed : 0;
}

void answerPartnerChallenge(std::string_view response)
{
    size_t at = response.find("Invalid hash");
    std::string_view challenge = response.substr(std::min(response.size(), at + kChallengeOffset));
    EngineGuard lock(sceneLock);
    mapSettings.partnerHash = partnerChallengeAnswer(mapSettings.partnerSecret, std::string(challenge));
}

// A template server's answer that means it has no tile here, after a non-image answer.
// firstResult is what the first request (before any redirect) ended with.
bool templateHasNoTile(const TileRequest& request, std::string_view answer, int firstResult)
{
    if (containsText(answer, "Not Found") || containsText(answer, "Bad Gateway"))
        return request.retriesLeft < kNotFoundRetriesBelow;
    bool shortFirstAnswer = firstResult >= 0 && firstResult < kShortestTemplateAnswer;
    bool endedEarly = firstResult < 0 && firstResult != kHttpFailed;
    if (!shortFirstAnswer && !endedEarly)
        return false;
    return !(firstResult >= 1 && containsText(answer, "Input/output error"));
}

// Sorts a non-image answer; returns true with the final result when the answer settles it.
bool classifyNonImage(
    const TileRequest& request, const TileHttpRequest& built, std::string_view answer, int firstResult, int& result)
{
    countFailures(1);
    if (isElevationTileSet(request.tileSet)) {
        result = kFetchFailed;
        return true;
    }
    if (built.kind == TileServiceKind::Template) {
        bool notFoundPage = containsText(answer, "Not Found") || containsText(answer, "Bad Gateway");
        if (templateHasNoTile(request, answer, firstResult)) {
            result = kFetchNoSuchTile;
            return true;
        }
        if (notFoundPage) {
            result = kFetchFailed;
            return true;
        }
    }
    if (built.kind == TileServiceKind::CustomWms && !built.builtInAerial &&
        !tileFetchState().wmsNonImageReported.exchange(true)) {
        result = kFetchWmsNotImage;
        return true;
    }
    return false;
}

// The colour aerial's imagery has no tile here: a tiny answer, or a failure that is not the
// service being unavailable.
bool aerialHasNoTile(std::string_view answer, int result)
{
    if (result > 0)
        return result < kSmallestAerialTile;
    return !(containsText(answer, "is not available") && !containsText(answer, "No requested images"));
}

// Nothing but a tile goes to the store: an answer refused here is a failure, and the request is
// asked again later. A non-image answer has been counted as a failure already.
int refuseAnswer(const TileRequest& request, const char* why, bool countFailure)
{
    logPrintf(
        "fetchTile: refused the answer for tile x=%d y=%d s=%d: %s\n", request.x, request.y, request.tileSet, why);
    if (countFailure)
        countFailures(1);
    return kFetchFailed;
}

// Cuts the response to the one whole 200 answer it holds: its byte count, or a failure for
// another status or a body cut short.
int keepWholeOkAnswer(const TileRequest& request, std::string& response, bool image)
{
    size_t whole = wholeOkAnswerSize(response);
    if (whole == 0)
        return refuseAnswer(request,
            httpStatusCode(response) == kHttpStatusOk ? "its body is cut short" : "its status is not 200 OK", image);
    response.resize(whole);
    return static_cast<int>(whole);
}

} // namespace

TileFetchState& tileFetchState()
{
    static TileFetchState state;
    return state;
}

void countUnreadableTile(const TileRequest& request)
{
    refuseAnswer(request, "its picture cannot be read", true);
    if (restsBetweenFailures(tileServiceKind(request.tileSet)))
        restWmsServices();
}

std::string partnerChallengeAnswer(const std::string& secret, const std::string& challenge)
{
    std::string input = secret + challenge;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

int fetchTile(int slot, const TileRequest& request, const ViewCentre& centre, std::string& response)
{
    response.clear();
    TileServiceKind kind = tileServiceKind(request.tileSet);
    if (restsBetweenFailures(kind) && wmsResting()) {
        networkPause(kWmsRestMs);
        return kFetchWmsResting;
    }
    NetworkSettings net = networkSettings();
    TileHttpRequest built;
    std::string text;
    int made = buildRequest(request, centre, net, built, text);
    if (made != 0)
        return made;

    HttpTarget target{built.connectHost, built.port, built.tls, true};
    const bool paced = isPacedTileSet(request.tileSet);
    const std::string hostKey = built.connectHost + ":" + std::to_string(built.port);
    if (paced) {
        if (const uint64_t wait = takeHostTurn(hostKey))
            networkPause(static_cast<int>(wait));
    }
    int result = getHttp(target, slot, text, response, kTileResponseBytes);
    if (paced) {
        const bool silent = result == kHttpFailed || result == 0;
        silent ? noteHostSilent(hostKey) : noteHostAnswered(hostKey);
    }
    std::string_view answer(response);
    if (containsText(answer, "Forbidden")) {
        countFailures(kForbiddenFailures);
        return kFetchFailed;
    }
    if (built.partnerServer && containsText(answer, "Invalid hash")) {
        answerPartnerChallenge(answer);
        countFailures(1);
        return kFetchFailed;
    }
    if (result == kHttpFailed || result == 0) {
        countFailures(1);
        if (kind == TileServiceKind::CustomWms)
            restWmsServices();
        return paced ? kFetchHostSilent : result;
    }
    const int firstResult = result;
    result = followRedirects(result, slot, response);
    answer = response;
    bool image = false;
    if (result == kHttpFailed) {
        countFailures(1);
    } else {
        image = isImageResponse(answer, result) >= 0;
        if (!image && classifyNonImage(request, built, answer, firstResult, result))
            return result;
        if (built.builtInAerial && aerialHasNoTile(answer, result)) {
            tileFetchState().downloadFailures = 0;
            return kFetchNoSuchTile;
        }
        if (result > 0)
            result = keepWholeOkAnswer(request, response, image);
    }
    if (kind == TileServiceKind::UtmTile || kind == TileServiceKind::Tiger)
        return result;
    // A chunked answer of no data would decode to the bare lead-in.
    const bool decoded = containsText(response, "chunked");
    if (result > 0)
        result = handleChunked(response, result);
    if (decoded && result == static_cast<int>(kTileLeadInBytes))
        result = refuseAnswer(request, "its body is empty", image);
    if (result <= 0)
        restWmsServices();
    return result;
}

} // namespace terrakit
