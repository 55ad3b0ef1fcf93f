#include "platform/port/text_encoding.h"

#include "platform/port/paths.h"

namespace port {
namespace {

// Code points of windows-1252's bytes 0x80 to 0x9F; 0 where the code page leaves a hole.
constexpr char32_t kWindows1252High[32] = {
    0x20AC,
    0,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0,
    0x017D,
    0,
    0,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0,
    0x017E,
    0x0178,
};

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t windows1252CodePoint(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0) {
        char32_t cp = kWindows1252High[byte - 0x80];
        return cp ? cp : byte;
    }
    return byte;
}

// Length of the valid UTF-8 sequence at text[i], or 0 when none starts there; its code point in
// cpOut.
size_t utf8Sequence(std::string_view text, size_t i, char32_t& cpOut)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    size_t length;
    char32_t cp;
    if (lead < 0x80) {
        cpOut = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else
        return 0;
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    cpOut = cp;
    return length;
}

size_t utf8SequenceLength(std::string_view text, size_t i)
{
    char32_t cp = 0;
    return utf8Sequence(text, i, cp);
}

// The windows-1252 byte of a code point, the inverse of windows1252CodePoint; false when the code
// page has none.
bool windows1252Byte(char32_t cp, unsigned char& byte)
{
    const bool hole = cp >= 0x80 && cp < 0xA0 && kWindows1252High[cp - 0x80] == 0;
    if (cp < 0x80 || hole || (cp >= 0xA0 && cp <= 0xFF)) {
        byte = static_cast<unsigned char>(cp);
        return true;
    }
    for (unsigned char k = 0; k < 32; ++k) {
        if (kWindows1252High[k] == cp) {
            byte = static_cast<unsigned char>(0x80 + k);
            return true;
        }
    }
    return false;
}

// The combining diacritical marks (U+0300 to U+036F): written after the letter they mark.
constexpr char32_t kFirstCombiningMark = 0x0300, kLastCombiningMark = 0x036F;
bool isCombiningMark(char32_t cp) { return cp >= kFirstCombiningMark && cp <= kLastCombiningMark; }

// The canonical compositions (Unicode's NFC) whose result windows-1252 holds, one row a mark:
// the letters it composes with and what each becomes.
struct MarkCompositions {
    char32_t mark;
    std::u32string_view letters, composed;
};
constexpr MarkCompositions kCodePageCompositions[] = {
    {0x0300, U"AEIOUaeiou", U"ÀÈÌÒÙàèìòù"},
    {0x0301, U"AEIOUYaeiouy", U"ÁÉÍÓÚÝáéíóúý"},
    {0x0302, U"AEIOUaeiou", U"ÂÊÎÔÛâêîôû"},
    {0x0303, U"ANOano", U"ÃÑÕãñõ"},
    {0x0308, U"AEIOUYaeiouy", U"ÄËÏÖÜŸäëïöüÿ"},
    {0x030A, U"Aa", U"Åå"},
    {0x030C, U"SZsz", U"ŠŽšž"},
    {0x0327, U"Cc", U"Çç"},
};
constexpr char32_t kNoComposition = 0xFFFFFFFF;

// The letter with the mark as one character of the code page; kNoComposition when the code page
// holds no such character (it may still exist elsewhere in Unicode: it is not one of the unit's).
char32_t composedWith(char32_t letter, char32_t mark)
{
    for (const MarkCompositions& row : kCodePageCompositions) {
        if (row.mark != mark)
            continue;
        const size_t at = row.letters.find(letter);
        return at == std::u32string_view::npos ? kNoComposition : row.composed[at];
    }
    return kNoComposition;
}

// The combining marks at text[i] that follow the letter cp join it: cp becomes the one character
// they make, kNoComposition when the code page holds none. Marks after anything but a letter (a
// space, a digit) are characters of their own. Answers where the next character starts.
size_t joinMarks(std::string_view text, size_t i, char32_t& cp)
{
    const bool letter = cp >= 0x80 || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    if (!letter)
        return i;
    size_t marks = 0;
    char32_t mark = 0, first = 0;
    for (size_t next = 0; i < text.size() && (next = utf8Sequence(text, i, mark)) != 0 && isCombiningMark(mark);
         i += next) {
        if (marks++ == 0)
            first = mark;
    }
    if (marks == 1)
        cp = composedWith(cp, first);
    else if (marks > 1)
        cp = kNoComposition;
    return i;
}

} // namespace

TextEncoding encodingFromName(std::string_view name)
{
    if (equalsNoCase(name, "ISO-8859-1") || equalsNoCase(name, "ISO8859-1") || equalsNoCase(name, "latin1") ||
        equalsNoCase(name, "ISO_8859-1") || equalsNoCase(name, "l1"))
        return TextEncoding::Latin1;
    if (equalsNoCase(name, "windows-1252") || equalsNoCase(name, "cp1252") || equalsNoCase(name, "x-cp1252"))
        return TextEncoding::Windows1252;
    return TextEncoding::Utf8;
}

std::string latin1ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text)
        appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string windows1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text)
        appendUtf8(out, windows1252CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string toUtf8(std::string_view text, TextEncoding from)
{
    switch (from) {
    case TextEncoding::Latin1: return latin1ToUtf8(text);
    case TextEncoding::Windows1252: return windows1252ToUtf8(text);
    case TextEncoding::Utf8: break;
    }
    return std::string(text);
}

std::string utf8ToWindows1252(std::string_view text)
{
    constexpr char kReplacement = '?';
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = utf8Sequence(text, i, cp);
        if (length == 0) {
            out.push_back(text[i++]);
            continue;
        }
        i = joinMarks(text, i + length, cp);
        unsigned char byte = 0;
        out.push_back(cp != kNoComposition && windows1252Byte(cp, byte) ? static_cast<char>(byte) : kReplacement);
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8SequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string repairUtf8(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            appendUtf8(out, windows1252CodePoint(static_cast<unsigned char>(text[i])));
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string_view utf8Prefix(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // Step back over continuation bytes to the start of the sequence that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace port
