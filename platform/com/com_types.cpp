/*
 * Converts GUIDs to and from text and defines the layer's interface ids by parsing their text form
 * at start-up. The parser walks left to right: readHex and expect share one position, advance it
 * past what they accept, and the first mismatch ends the parse with no value.
 */
#include "platform/com/com_types.h"

#include <cctype>

#include "platform/port/numbers.h"

namespace com {
namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // tolower is undefined for negative values, which a plain char may hold, hence the unsigned
    // char cast.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`; false on any other character.
bool readHex(std::string_view text, size_t& pos, int digits, uint64_t& value)
{
    if (pos + digits > text.size())
        return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = hexDigit(text[pos++]);
        if (d < 0)
            return false;
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 16 + 15 = 31. Callers
        // ask for at most 8 digits, so 64 bits never overflow.
        value = (value << 4) | static_cast<unsigned>(d);
    }
    return true;
}

bool expect(std::string_view text, size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace

std::optional<GUID> parseGuid(std::string_view text)
{
    bool braced = !text.empty() && text.front() == '{';
    if (braced) {
        if (text.size() < 2 || text.back() != '}')
            return std::nullopt;
        text = text.substr(1, text.size() - 2);
    }
    // 32 digits and four hyphens. The steps below consume exactly 36 characters, so trailing text
    // needs no check of its own.
    if (text.size() != 36)
        return std::nullopt;
    GUID guid;
    size_t pos = 0;
    uint64_t v = 0;
    if (!readHex(text, pos, 8, v) || !expect(text, pos, '-'))
        return std::nullopt;
    guid.data1 = static_cast<uint32_t>(v);
    if (!readHex(text, pos, 4, v) || !expect(text, pos, '-'))
        return std::nullopt;
    guid.data2 = static_cast<uint16_t>(v);
    if (!readHex(text, pos, 4, v) || !expect(text, pos, '-'))
        return std::nullopt;
    guid.data3 = static_cast<uint16_t>(v);
    for (int i = 0; i < 8; ++i) {
        // The last hyphen falls after the second byte: "C000-000000000046" gives C0 and 00, then
        // the hyphen, then six more bytes.
        if (i == 2 && !expect(text, pos, '-'))
            return std::nullopt;
        if (!readHex(text, pos, 2, v))
            return std::nullopt;
        guid.data4[i] = static_cast<uint8_t>(v);
    }
    return guid;
}

std::string formatGuid(const GUID& g)
{
    return port::cformat("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3, g.data4[0],
        g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

// The optional is dereferenced unchecked, so each literal here must be well formed. Initialisation
// order between source files is not fixed, so static initialisers elsewhere must not read these
// ids.
const GUID IID_IUnknown = *parseGuid("{00000000-0000-0000-C000-000000000046}");
const GUID IID_IDispatch = *parseGuid("{00020400-0000-0000-C000-000000000046}");
const GUID IID_IClassFactory = *parseGuid("{00000001-0000-0000-C000-000000000046}");
// The interface of a control: its in-place object, connection points and view object in one.
const GUID IID_IControl = *parseGuid("{6C1E3F52-9A0B-4E27-8D43-2F7B5C9E1A60}");

} // namespace com
