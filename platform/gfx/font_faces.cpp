/*
 * Chooses the font file for a requested face and turns UTF-8 text into code points. The face name
 * is matched by lower-case fragments to one of three families, and weight and slant then pick the
 * file's suffix. Decoding tries a whole sequence at each position and falls back to one byte, so
 * it never fails.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/gfx/font.h"

namespace gfx {

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values other than EOF.
std::string lower(std::string_view s)
{
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

enum class Family { Sans, Mono, Serif };

Family familyOf(std::string_view faceName)
{
    std::string face = lower(faceName);
    for (const char* mono : {"courier", "consolas", "lucida console", "mono", "fixedsys", "terminal"})
        if (face.find(mono) != std::string::npos)
            return Family::Mono;
    // The "sans" test keeps "MS Sans Serif" out of this family although it contains "serif".
    for (const char* serif : {"times", "georgia", "serif", "garamond", "cambria", "book antiqua", "palatino"})
        if (face.find(serif) != std::string::npos && face.find("sans") == std::string::npos)
            return Family::Serif;
    return Family::Sans; // Arial, Verdana, Tahoma, MS Sans Serif and anything unknown
}

} // namespace

std::string fontFileFor(std::string_view faceName, int weight, bool italic)
{
    bool bold = weight >= 600;
    std::string base;
    switch (familyOf(faceName)) {
    case Family::Mono: base = "DejaVuSansMono"; break;
    case Family::Serif: base = "DejaVuSerif"; break;
    case Family::Sans: base = "DejaVuSans"; break;
    }
    // The serif files are named Italic, the other two families Oblique: "Times New Roman" at 700
    // and italic gives DejaVuSerif-BoldItalic.ttf.
    const bool serif = base == "DejaVuSerif";
    std::string style;
    if (bold && italic)
        style = serif ? "-BoldItalic" : "-BoldOblique";
    else if (bold)
        style = "-Bold";
    else if (italic)
        style = serif ? "-Italic" : "-Oblique";
    return std::string(kFontDirectory) + "/" + base + style + ".ttf";
}

namespace {

// The code point of a well-formed sequence starting at text[i], and its length; 0 when the
// bytes there are not one (stray continuation, overlong form, surrogate, cut short).
int readSequence(std::string_view text, size_t i, char32_t& code)
{
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Lead bytes C0 and C1 could only start overlong forms, and F5 upwards would exceed 10FFFF, so
    // they count as no sequence.
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (extra == 0 || i + extra >= text.size())
        return 0;
    code = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        code = code << 6 | (cc & 0x3F);
    }
    // Indexed by the number of continuation bytes; E0 80 80 yields 0, below 0x800, and is refused
    // as overlong.
    static constexpr char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (code < minimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
        return 0;
    return extra + 1;
}

} // namespace

std::u32string decodeUtf8(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t code = 0;
        int length = readSequence(text, i, code);
        if (length == 0) {
            // The cast keeps a byte such as E9 at U+00E9 where a signed char would extend its
            // sign.
            out.push_back(static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            out.push_back(code);
            i += length;
        }
    }
    return out;
}

} // namespace gfx
