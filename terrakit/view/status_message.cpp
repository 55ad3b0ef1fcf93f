#include "terrakit/view/status_message.h"

#include "platform/port/text_encoding.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/view/labels.h"
#include "terrakit/view/master.h"
#include "terrakit/view/mouse_modes.h"
#include "terrakit/view/screen_mapping.h"

namespace terrakit {

StatusFade statusFade;

namespace {

constexpr float kShownAlpha = 0.95f;
constexpr float kFadeStep = 0.2f;
constexpr int kStatusSlot = 4;
// The status font while the query mode is current.
constexpr int kQueryStatusSlot = 5;
constexpr int kLeft = 20, kRise = 90;
constexpr uint32_t kTextGrey = 0x1A1A1A, kShadowGrey = 0xCCCCCC;

} // namespace

void showStatusMessage(const std::string& text, uint32_t durationMs)
{
    // Painting may run on another thread: the message changes only between frames.
    EngineGuard guard(sceneLock);
    statusFade.statusAlpha = kShownAlpha;
    paintInputs.statusShownTick = currentTick();
    paintInputs.statusDuration = durationMs;
    paintInputs.statusText = std::string(port::utf8Prefix(text, kStatusTextBytes - 1));
}

void drawStatusMessage()
{
    if (paintInputs.statusText.empty())
        return;
    const uint64_t now = currentTick();
    if (now >= paintInputs.statusShownTick && now - paintInputs.statusShownTick > paintInputs.statusDuration) {
        statusFade.statusAlpha -= kFadeStep;
        if (statusFade.statusAlpha <= 0) {
            paintInputs.statusText.clear();
            paintState.animateNextFrame = true;
            return;
        }
    }
    const float level = statusFade.statusAlpha;
    const uint32_t alpha = level >= 1 ? 255u : level <= 0 ? 0u : static_cast<uint32_t>(level * 255 + 0.5f);
    const int slot = paintInputs.mouseMode == kQueryMode ? kQueryStatusSlot : kStatusSlot;
    drawLabel(slot, alpha << 24 | kShadowGrey, paintInputs.statusText, kLeft, windowHeight() - kRise,
        {.centred = false, .boxed = true, .shadowed = true}, alpha << 24 | kTextGrey);
}

} // namespace terrakit
