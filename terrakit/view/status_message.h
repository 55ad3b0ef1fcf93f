#pragma once
// The transient status message at the bottom-left of the map: full strength for its duration,
// then fading over a few polls.
#include <cstdint>
#include <string>

namespace terrakit {

// The fade level of the shown message; its text, tick and duration live with the paint inputs.
// Guarded by sceneLock.
struct StatusFade {
    float statusAlpha = 0.9f;
};
extern StatusFade statusFade;

// The text buffer's size: longer texts are cut to one byte less.
inline constexpr size_t kStatusTextBytes = 3072;

// A duration for a message that stays until another one takes its place.
inline constexpr uint32_t kStatusUntilReplaced = UINT32_MAX;

// Shows the text at once for durationMs milliseconds, restarting any fade.
void showStatusMessage(const std::string& text, uint32_t durationMs);
// The last step of the overlay pass: draws the message, one fade step per frame once expired.
void drawStatusMessage();

} // namespace terrakit
