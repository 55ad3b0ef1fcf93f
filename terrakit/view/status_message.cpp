#include "terrakit/view/status_message.h"

#include <algorithm>
#include <string_view>

#include "platform/port/text_encoding.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/view/labels.h"
#include "terrakit/view/map_device.h"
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
// The box drawn around the text reaches this far beyond it on the right.
constexpr int kBoxRim = 4;
constexpr uint32_t kTextGrey = 0x1A1A1A, kShadowGrey = 0xCCCCCC;

// One line of the message broken between words into lines that each fit in `room` pixels; a
// word wider than the room keeps a line of its own.
std::string lineWithin(gfx::Font& font, std::string_view text, int room)
{
    std::string broken, line;
    size_t at = 0;
    while (at < text.size()) {
        const size_t wordAt = std::min(text.find_first_not_of(' ', at), text.size());
        const size_t wordEnd = std::min(text.find(' ', wordAt), text.size());
        const std::string_view blanks = text.substr(at, wordAt - at), word = text.substr(wordAt, wordEnd - wordAt);
        at = wordEnd;
        std::string longer = line + std::string(blanks) + std::string(word);
        if (!line.empty() && !word.empty() && font.textExtent(longer).x > room) {
            broken += line + '\n';
            line = std::string(word);
        } else {
            line = std::move(longer);
        }
    }
    return broken + line;
}

// The message with each of its lines broken to fit in `room` pixels.
std::string linesWithin(gfx::Font& font, const std::string& text, int room)
{
    std::string broken;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        broken += lineWithin(font, std::string_view(text).substr(start, end - start), room);
        if (end == std::string::npos)
            return broken;
        broken += '\n';
        start = end + 1;
    }
}

int lineCount(const std::string& text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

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
    if (!dx.labelFonts[static_cast<size_t>(slot)])
        return;
    // A message wider than the map goes on as many lines as it needs, rising so that its last
    // line stays where a one-line message lies.
    gfx::Font& font = *dx.labelFonts[static_cast<size_t>(slot)];
    const std::string text = linesWithin(font, paintInputs.statusText, windowWidth() - kLeft - kBoxRim);
    const int rise = kRise + (lineCount(text) - 1) * font.lineHeight();
    drawLabel(slot, alpha << 24 | kShadowGrey, text, kLeft, windowHeight() - rise,
        {.centred = false, .boxed = true, .shadowed = true}, alpha << 24 | kTextGrey);
}

} // namespace terrakit
