#include "terrakit/formats/xml_scanner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port/numbers.h"
#include "platform/port/simd.h"
#include "platform/port/text_encoding.h"

#include "terrakit/formats/regular_file.h"
#include "terrakit/formats/xml_time.h"

namespace terrakit {
namespace {

// Zero bytes after the document: enough for the 16-byte block reads below to stay inside the
// allocation wherever they start before the end.
constexpr size_t kPadding = 64;
constexpr size_t kNumberLookAhead = 100;
// Files from this size on are mapped when the caller allows it.
constexpr size_t kMapFrom = 1u << 20;
// A mapped document keeps this much behind the cursor resident (more than any tag), handing the
// pages before it back each time the cursor has gone kForgetEvery further.
constexpr size_t kKeepBehind = 1u << 20;
constexpr size_t kForgetEvery = 4u << 20;
constexpr size_t kMapPage = 4096;
constexpr std::string_view kCdataStart = "<![CDATA[";
constexpr std::string_view kCdataEnd = "]]>";
constexpr std::string_view kCommentStart = "<!--";
constexpr std::string_view kCommentEnd = "-->";

// Character classes looked up in one step: the scanner's inner loops run over every byte.
enum CharClass : uint8_t { kSpace = 1, kTagEnd = 2 }; // a name ends at either

constexpr std::array<uint8_t, 256> makeCharClasses()
{
    std::array<uint8_t, 256> table{};
    for (unsigned char c : {' ', '\t', '\r', '\n'})
        table[c] = kSpace;
    table[static_cast<unsigned char>('>')] = kTagEnd;
    return table;
}

constexpr std::array<uint8_t, 256> kCharClasses = makeCharClasses();

bool isXmlSpace(char c) { return kCharClasses[static_cast<unsigned char>(c)] & kSpace; }

// Block searches over the padded document: p < end, and up to 15 bytes past end are readable.
#if MW_USE_SSE2()
template <typename Match>
const char* findInBlocks(const char* p, const char* end, Match&& match)
{
    while (p < end) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(match(block)))) {
            const char* hit = p + __builtin_ctz(mask);
            return hit < end ? hit : end;
        }
        p += 16;
    }
    return end;
}

const char* findByte(const char* p, const char* end, char c)
{
    const __m128i needle = _mm_set1_epi8(c);
    return findInBlocks(p, end, [&](__m128i b) { return _mm_cmpeq_epi8(b, needle); });
}

// From p: the first ">" (returned) and, in nameEnd, the first white space or ">"; limit for
// what is not found before it. One pass: a tag usually fits in one or two blocks.
const char* findTagEnds(const char* p, const char* limit, const char*& nameEnd)
{
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n'), close = _mm_set1_epi8('>');
    nameEnd = nullptr;
    for (; p < limit; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto closeMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, close)));
        if (!nameEnd) {
            const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, space), _mm_cmpeq_epi8(block, tab)),
                _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
            if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(blank)) | closeMask)
                nameEnd = std::min(p + __builtin_ctz(mask), limit);
        }
        if (closeMask) {
            const char* hit = p + __builtin_ctz(closeMask);
            return hit < limit ? hit : limit;
        }
    }
    if (!nameEnd)
        nameEnd = limit;
    return limit;
}

// The usual tag, short and near the cursor: from p, its "<" (open), the end of its name (nameEnd)
// and its ">" (close) as findByte and findTagEnds find them, when all three lie in the next 32
// bytes of the document, which ends at end; false otherwise. One load of each half serves all
// three searches.
bool findShortTag(const char* p, const char* end, const char*& open, const char*& nameEnd, const char*& close)
{
    constexpr ptrdiff_t kWindow = 32;
    if (end - p < kWindow)
        return false;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const auto maskOf = [&](auto&& match) {
        return static_cast<uint32_t>(_mm_movemask_epi8(match(low))) |
            static_cast<uint32_t>(_mm_movemask_epi8(match(high))) << 16;
    };
    const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
    const uint32_t opens = maskOf([&](__m128i b) { return _mm_cmpeq_epi8(b, lt); });
    if (opens == 0)
        return false;
    const auto at = static_cast<unsigned>(__builtin_ctz(opens));
    const uint32_t after = at == 31 ? 0 : ~uint32_t{0} << (at + 1);
    const uint32_t closes = maskOf([&](__m128i b) { return _mm_cmpeq_epi8(b, gt); }) & after;
    if (closes == 0)
        return false;
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    const uint32_t blanks = maskOf([&](__m128i b) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, space), _mm_cmpeq_epi8(b, tab)),
            _mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)));
    }) & after;
    open = p + at;
    nameEnd = p + __builtin_ctz(blanks | closes);
    close = p + __builtin_ctz(closes);
    return true;
}

bool holdsBracket(std::string_view text)
{
    const __m128i open = _mm_set1_epi8('['), close = _mm_set1_epi8(']');
    const char* end = text.data() + text.size();
    return findInBlocks(text.data(), end,
               [&](__m128i b) { return _mm_or_si128(_mm_cmpeq_epi8(b, open), _mm_cmpeq_epi8(b, close)); }) != end;
}
#else
bool endsName(char c) { return kCharClasses[static_cast<unsigned char>(c)] != 0; }

const char* findByte(const char* p, const char* end, char c)
{
    const void* hit = p < end ? std::memchr(p, c, static_cast<size_t>(end - p)) : nullptr;
    return hit ? static_cast<const char*>(hit) : end;
}

const char* findTagEnds(const char* p, const char* limit, const char*& nameEnd)
{
    nameEnd = p;
    while (nameEnd < limit && !endsName(*nameEnd))
        ++nameEnd;
    return findByte(nameEnd, limit, '>');
}

bool holdsBracket(std::string_view text) { return text.find_first_of("[]") != std::string_view::npos; }

bool findShortTag(const char*, const char*, const char*&, const char*&, const char*&) { return false; }
#endif

// A name written at p ends there: white space or the end of the tag follows.
bool nameEndsAt(const char* p) { return kCharClasses[static_cast<unsigned char>(*p)] != 0; }

// At p (a "<"): the tag is a start tag named name, a tag named closing or one named boundary.
enum class TagAt { Other, Start, Closing, Boundary };

// The names a tag scan looks for; boundary may be empty.
struct ScannedNames {
    std::string_view name, closing, boundary;
};

// Whether the text at p spells name. Names are a few characters and most tags differ from them by
// the third: compared a character at a time, they cost less than a library call each.
bool spells(const char* p, std::string_view name)
{
    for (size_t k = 0; k < name.size(); ++k)
        if (p[k] != name[k])
            return false;
    return true;
}

bool namedAt(const char* p, const char* end, std::string_view name)
{
    const size_t room = static_cast<size_t>(end - p) - 1;
    return !name.empty() && room > name.size() && spells(p + 1, name) && nameEndsAt(p + 1 + name.size());
}

TagAt tagAt(const char* p, const char* end, const ScannedNames& names)
{
    if (namedAt(p, end, names.name))
        return TagAt::Start;
    if (namedAt(p, end, names.closing))
        return TagAt::Closing;
    if (namedAt(p, end, names.boundary))
        return TagAt::Boundary;
    return TagAt::Other;
}

// Counts into count the start tags named name that open in [p, stop) before a tag named closing,
// which sets closed; note(at, kind, count) hears of each start tag (before it is counted) and each
// boundary tag. Tags are read up to end, the document's; the text after end is readable (the
// padding).
template <typename Note>
void countTagsIn(const char* p, const char* stop, const char* end, const ScannedNames& names, bool& closed,
    size_t& count, Note&& note)
{
    const auto visit = [&](const char* at) {
        const TagAt tag = tagAt(at, end, names);
        closed = tag == TagAt::Closing;
        if (tag == TagAt::Start || tag == TagAt::Boundary)
            note(at, tag, count);
        count += tag == TagAt::Start ? 1 : 0;
        return !closed;
    };
#if MW_USE_SSE2()
    const std::string_view name = names.name, closing = names.closing;
    const std::string_view boundaryHead = names.boundary.substr(0, 2);
    // Only a "<" followed by the first two characters of either name is looked at closer (a
    // boundary tag shares them with one of the two).
    if (name.size() >= 2 && closing.size() >= 2 &&
        (boundaryHead.empty() || boundaryHead == name.substr(0, 2) || boundaryHead == closing.substr(0, 2))) {
        const __m128i open = _mm_set1_epi8('<'), n0 = _mm_set1_epi8(name[0]), n1 = _mm_set1_epi8(name[1]),
                      c0 = _mm_set1_epi8(closing[0]), c1 = _mm_set1_epi8(closing[1]);
        for (; p < stop; p += 16) {
            const auto load = [&](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
            const __m128i first = load(1), second = load(2);
            const __m128i named = _mm_and_si128(_mm_cmpeq_epi8(first, n0), _mm_cmpeq_epi8(second, n1));
            const __m128i closer = _mm_and_si128(_mm_cmpeq_epi8(first, c0), _mm_cmpeq_epi8(second, c1));
            auto mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(load(0), open), _mm_or_si128(named, closer))));
            for (; mask != 0; mask &= mask - 1) {
                const char* at = p + __builtin_ctz(mask);
                if (at >= stop || !visit(at))
                    return;
            }
        }
        return;
    }
#endif
    for (p = findByte(p, stop, '<'); p < stop && visit(p); p = findByte(p + 1, stop, '<')) { }
}

// White space as the C library's number conversions skip it.
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view skipCSpace(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    return text.substr(i);
}

bool startsWith(std::string_view text, size_t at, std::string_view part)
{
    return text.size() - at >= part.size() && text.compare(at, part.size(), part) == 0;
}

void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code point of a numeric reference body ("#233" or "#xE9"); 0 when it is not a valid one.
uint32_t numericReference(std::string_view body)
{
    if (body.size() < 2 || body[0] != '#')
        return 0;
    int base = 10;
    body.remove_prefix(1);
    if (body[0] == 'x' || body[0] == 'X') {
        base = 16;
        body.remove_prefix(1);
    }
    uint32_t code = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), code, base);
    if (body.empty() || ec != std::errc() || end != body.data() + body.size())
        return 0;
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return code;
}

// Decodes the reference starting at text[0] == '&'; answers the characters consumed, 0 when
// the text there is no known reference.
size_t decodeReference(std::string& out, std::string_view text)
{
    const size_t semicolon = text.substr(0, 12).find(';');
    if (semicolon == std::string_view::npos)
        return 0;
    const std::string_view body = text.substr(1, semicolon - 1);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& [name, c] : kNamed) {
        if (body == name) {
            out += c;
            return semicolon + 1;
        }
    }
    if (uint32_t code = numericReference(body)) {
        appendUtf8(out, code);
        return semicolon + 1;
    }
    return 0;
}

// Entities and, for addresses, "%20" decoded in one pass from left to right.
void appendDecoded(std::string& out, std::string_view text, bool percentBlank)
{
    size_t i = 0;
    while (i < text.size()) {
        size_t next = text.find_first_of(percentBlank ? "&%" : "&", i);
        if (next == std::string_view::npos) {
            out.append(text.data() + i, text.size() - i);
            return;
        }
        out.append(text.data() + i, next - i);
        i = next;
        if (text[i] == '%') {
            if (startsWith(text, i, "%20")) {
                out += ' ';
                i += 3;
            } else {
                out += text[i++];
            }
            continue;
        }
        const size_t used = decodeReference(out, text.substr(i));
        if (used == 0)
            out += text[i++];
        else
            i += used;
    }
}

// Double-quoted or plain CDATA section markers turned into plain double quotes, so a value
// written as a CDATA section reads like any quoted value.
std::string withCdataQuotesPlain(std::string_view tag)
{
    std::string out;
    out.reserve(tag.size());
    size_t i = 0;
    while (i < tag.size()) {
        if (startsWith(tag, i, "\"<![CDATA[")) {
            out += '"';
            i += 10;
        } else if (startsWith(tag, i, kCdataStart)) {
            out += '"';
            i += kCdataStart.size();
        } else if (startsWith(tag, i, "]]")) {
            out += '"';
            i += 2;
        } else {
            out += tag[i++];
        }
    }
    return out;
}

// Plain decimals such as "47.1234567" or "-412.5": an integer mantissa of at most 15 digits
// and at most 22 decimals is exact in a double, and so is the power of ten, so the single
// division rounds exactly as strtod would. Anything else is left to the full conversion.
bool parseSimpleDecimal(std::string_view text, double& value)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
        1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    if (negative || (p < end && *p == '+'))
        ++p;
    // Digits are gathered without a count check in the loop: more than 15 (which could wrap
    // the mantissa) are refused afterwards, and the look-ahead bounds the run.
    uint64_t mantissa = 0;
    const char* const whole = p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10)
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    long digits = p - whole;
    long decimals = 0;
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        while (p < end && static_cast<unsigned char>(*p - '0') < 10)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
        decimals = p - fraction;
        digits += decimals;
    }
    if (digits == 0 || digits > 15)
        return false;
    if (p < end && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X'))
        return false;
    const double v = static_cast<double>(mantissa) / kPowers[decimals];
    value = negative ? -v : v;
    return true;
}

bool parseCDouble(std::string_view text, double& value)
{
    text = skipCSpace(text);
    if (parseSimpleDecimal(text, value))
        return true;
    size_t signLength = 0;
    if (!text.empty() && text[0] == '+')
        signLength = 1;
    std::string_view digits = text.substr(signLength);
    const size_t k = !digits.empty() && digits[0] == '-' ? 1 : 0;
    const bool hexFloat = digits.size() > k + 1 && digits[k] == '0' && (digits[k + 1] | 0x20) == 'x';
    if (hexFloat) {
        std::string copy(text);
        char* end = nullptr;
        double v = port::cstrtod(copy.c_str(), &end);
        if (end == copy.c_str())
            return false;
        value = v;
        return true;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (end == digits.data())
        return false;
    if (ec == std::errc::result_out_of_range) {
        std::string copy(digits.substr(0, static_cast<size_t>(end - digits.data())));
        v = port::cstrtod(copy.c_str());
    }
    value = v;
    return true;
}

bool parseCInteger(std::string_view text, int base, long long& value)
{
    text = skipCSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] | 0x20) == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[2])))
        text.remove_prefix(2);
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (end == text.data())
        return false;
    constexpr unsigned long long kLimit = static_cast<unsigned long long>(INT64_MAX);
    if (ec == std::errc::result_out_of_range || magnitude > kLimit)
        magnitude = kLimit;
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

port::TextEncoding declaredEncoding(std::string_view head)
{
    head = head.substr(0, 1024);
    const size_t declaration = head.find("<?xml");
    if (declaration == std::string_view::npos)
        return port::TextEncoding::Utf8;
    head = head.substr(declaration, head.find("?>", declaration) - declaration);
    const size_t key = head.find("encoding");
    if (key == std::string_view::npos)
        return port::TextEncoding::Utf8;
    const size_t open = head.find_first_of("\"'", key);
    if (open == std::string_view::npos)
        return port::TextEncoding::Utf8;
    const size_t close = head.find(head[open], open + 1);
    if (close == std::string_view::npos)
        return port::TextEncoding::Utf8;
    return port::encodingFromName(head.substr(open + 1, close - open - 1));
}

} // namespace

void appendDecodedXmlText(std::string& out, std::string_view text) { appendDecoded(out, text, false); }

void XmlScanner::FreeDocument::operator()(char* bytes) const
{
    if (mapped == kBorrowed)
        return;
    if (mapped != 0)
        ::munmap(bytes, mapped);
    else
        std::free(bytes);
}

// Large documents go into memory that may be backed by huge pages: a 100 MB file then costs
// some fifty page faults instead of twenty-five thousand.
XmlScanner::DocumentBytes XmlScanner::allocateDocument(size_t length)
{
    constexpr size_t kHugePage = 2u << 20;
    const size_t size = length + kPadding;
    if (size < 4 * kHugePage)
        return DocumentBytes(static_cast<char*>(std::malloc(size)));
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    char* bytes = static_cast<char*>(std::aligned_alloc(kHugePage, rounded));
    if (bytes)
        ::madvise(bytes, rounded, MADV_HUGEPAGE);
    return DocumentBytes(bytes);
}

// The file's pages followed by at least kPadding zero bytes of their own: the file lies over the
// start of a zero mapping, so the padding never reads past the file's end. Null when the system
// refuses either mapping.
XmlScanner::DocumentBytes XmlScanner::mapDocument(int fd, size_t length)
{
    const size_t total = (length + kPadding + kMapPage - 1) / kMapPage * kMapPage;
    char* const area = reserveOnHugePage(total);
    if (!area)
        return DocumentBytes(nullptr, FreeDocument{});
    if (::mmap(area, length, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        ::munmap(area, total);
        return DocumentBytes(nullptr, FreeDocument{});
    }
    // A file read from the disk through this mapping comes in as huge pages, and a file that is
    // held so already is mapped so: each page a thread meets first costs about as much as
    // reading it, and a huge page is one of them for 512.
    ::madvise(area, length, MADV_HUGEPAGE);
    ::madvise(area, length, MADV_SEQUENTIAL);
    return DocumentBytes(area, FreeDocument{total});
}

// Address room for size bytes starting on a huge-page boundary, or null.
char* XmlScanner::reserveOnHugePage(size_t size)
{
    constexpr size_t kHugePage = 2u << 20;
    const size_t slack = kHugePage - kMapPage;
    void* room = ::mmap(nullptr, size + slack, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(room);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
    if (aligned > start)
        ::munmap(room, aligned - start);
    if (const size_t after = start + size + slack - (aligned + size))
        ::munmap(reinterpret_cast<void*>(aligned + size), after);
    return reinterpret_cast<char*>(aligned);
}

bool XmlScanner::mapHolds(uintptr_t address) const
{
    const auto start = reinterpret_cast<uintptr_t>(doc_.get());
    return mappedSize_ != 0 && address >= start && address - start < mappedSize_;
}

size_t XmlScanner::offsetOf(uintptr_t address) const
{
    return static_cast<size_t>(address - reinterpret_cast<uintptr_t>(doc_.get()));
}

void XmlScanner::forgetBehind(size_t offset)
{
    const size_t from = forgotten_ / kMapPage * kMapPage;
    const size_t until = offset / kMapPage * kMapPage;
    if (mappedSize_ == 0 || until <= from)
        return;
    // The mapping is private and never written: the pages come back from the file when they are
    // read again.
    ::madvise(doc_.get() + from, until - from, MADV_DONTNEED);
    forgotten_ = until;
}

// Maps a piece of a mapped document's pages in one call: met one fault at a time, they cost more
// than the look through them. A file cut short fails here quietly and faults when it is read.
void XmlScanner::populatePiece(const char* at, size_t size) const
{
#ifdef MADV_POPULATE_READ
    if (mappedSize_ != 0)
        ::madvise(const_cast<char*>(at), size, MADV_POPULATE_READ);
#else
    (void)at;
    (void)size;
#endif
}

// Scanning ends at the first zero byte, as it always has for text read into a C string. A
// mapped document is looked through in pieces; their pages stay for the passes that follow, the
// last of which hands them back behind it: taking every page of the file in twice costs more than
// holding it.
size_t XmlScanner::documentLength(const char* bytes, size_t length, const XmlPartRunner& runner)
{
    constexpr size_t kPiece = 8u << 20;
    const size_t pieces = (length + kPiece - 1) / kPiece;
    std::vector<size_t> zeroAt(pieces, length);
    auto lookThrough = [&](size_t piece) {
        const size_t at = piece * kPiece;
        const size_t size = std::min(kPiece, length - at);
        populatePiece(bytes + at, size);
        if (const void* zero = std::memchr(bytes + at, 0, size))
            zeroAt[piece] = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
    };
    std::vector<char> done;
    if (runner && pieces > 1)
        done = runner(pieces, lookThrough);
    for (size_t piece = 0; piece < pieces; ++piece) {
        if (piece >= done.size() || !done[piece])
            lookThrough(piece);
        if (zeroAt[piece] < length)
            return zeroAt[piece];
    }
    return length;
}

void XmlScanner::adoptDocument(DocumentBytes bytes, size_t length, const XmlPartRunner& runner)
{
    doc_ = std::move(bytes);
    mappedSize_ = doc_.get_deleter().mapped;
    forgotten_ = 0;
    forgetNext_ = kForgetEvery;
    length_ = cursor_ = 0;
    tag_ = name_ = {};
    selfClosing_ = false;
    attributeCount_ = 0;
    length = documentLength(doc_.get(), length, runner);
    const port::TextEncoding encoding = declaredEncoding(std::string_view(doc_.get(), length));
    if (encoding != port::TextEncoding::Utf8) {
        const std::string utf8 = port::toUtf8(std::string_view(doc_.get(), length), encoding);
        DocumentBytes copy = allocateDocument(utf8.size());
        if (!copy)
            throw std::bad_alloc();
        std::memcpy(copy.get(), utf8.data(), utf8.size());
        doc_ = std::move(copy);
        mappedSize_ = 0;
        length = utf8.size();
    }
    if (mappedSize_ == 0)
        std::memset(doc_.get() + length, 0, kPadding);
    length_ = length;
}

XmlLoadResult XmlScanner::loadFile(const std::string& path, XmlLoadMode mode, const XmlPartRunner& runner)
{
    release();
    loaded_ = 0;
    size_t size = 0;
    const int fd = openRegularFile(path, size);
    if (fd < 0)
        return XmlLoadResult::CannotOpen;
    if (size >= kMapFrom && mode == XmlLoadMode::MapLarge) {
        DocumentBytes mapped = mapDocument(fd, size);
        if (mapped) {
            ::close(fd);
            loaded_ = size;
            adoptDocument(std::move(mapped), size, runner);
            return XmlLoadResult::Loaded;
        }
    }
    DocumentBytes bytes = allocateDocument(size);
    if (!bytes) {
        ::close(fd);
        throw std::bad_alloc();
    }
    const size_t done = readAndClose(fd, bytes.get(), size);
    loaded_ = done;
    if (done < size)
        return XmlLoadResult::CannotRead;
    adoptDocument(std::move(bytes), size, runner);
    return XmlLoadResult::Loaded;
}

void XmlScanner::setDocument(std::string_view text)
{
    DocumentBytes bytes = allocateDocument(text.size());
    if (!bytes)
        throw std::bad_alloc();
    if (!text.empty())
        std::memcpy(bytes.get(), text.data(), text.size());
    adoptDocument(std::move(bytes), text.size());
}

void XmlScanner::release()
{
    doc_.reset();
    mappedSize_ = forgotten_ = 0;
    length_ = cursor_ = 0;
    tag_ = name_ = {};
    selfClosing_ = false;
    attributeCount_ = 0;
    rewrittenTag_.clear();
}

bool XmlScanner::nextTag()
{
    selfClosing_ = false;
    attributeCount_ = 0;
    const char* const base = doc_.get();
    const char* const end = base + length_;
    const char* const from = base + std::min(cursor_, length_);
    const char* open = nullptr;
    const char* nameEnd = nullptr;
    const char* close = nullptr;
    const bool isShort = findShortTag(from, end, open, nameEnd, close);
    if (!isShort)
        open = findByte(from, end, '<');
    if (open == end) {
        cursor_ = length_;
        return false;
    }
    const char* const limit = open + std::min<size_t>(static_cast<size_t>(end - open), kMaxTagText + 1);
    if (!isShort)
        close = findTagEnds(open + 1, limit, nameEnd);
    const size_t start = static_cast<size_t>(open - base);
    size_t tagLength = 0;
    if (close < limit) {
        tagLength = static_cast<size_t>(close - open);
        cursor_ = start + tagLength + 1;
        selfClosing_ = tagLength > 1 && open[tagLength - 1] == '/';
    } else if (static_cast<size_t>(end - open) > kMaxTagText) {
        tagLength = kMaxTagText;
        cursor_ = start + kMaxTagText;
    } else {
        cursor_ = length_;
        return false;
    }
    tag_ = std::string_view(open, tagLength);
    name_ = std::string_view(open + 1, static_cast<size_t>(std::min(nameEnd, open + tagLength) - open - 1));
    if (mappedSize_ != 0 && cursor_ >= forgetNext_) {
        forgetBehind(cursor_ - std::min(cursor_, kKeepBehind));
        forgetNext_ = cursor_ + kForgetEvery;
    }
    return true;
}

bool XmlScanner::skipOwnClosingTag()
{
    const char* const base = doc_.get();
    const char* const end = base + length_;
    const char* const open = findByte(base + std::min(cursor_, length_), end, '<');
    const size_t size = name_.size();
    if (static_cast<size_t>(end - open) < size + 3 || open[1] != '/' || open[size + 2] != '>' ||
        !spells(open + 2, name_))
        return false;
    cursor_ = static_cast<size_t>(open - base) + size + 3;
    return true;
}

size_t XmlScanner::countTagsUntil(std::string_view name, std::string_view closing)
{
    constexpr size_t kPiece = 8u << 20;
    const char* const base = doc_.get();
    const ScannedNames names{name, closing, {}};
    size_t count = 0;
    bool closed = false;
    for (size_t at = std::min(cursor_, length_); at < length_ && !closed; at += kPiece) {
        const size_t stop = std::min(length_, at + kPiece);
        countTagsIn(base + at, base + stop, base + length_, names, closed, count, [](const char*, TagAt, size_t) {});
        forgetBehind(stop);
    }
    forgotten_ = std::min(forgotten_, cursor_);
    return count;
}

size_t XmlScanner::countTagsBetween(size_t from, size_t to, std::string_view name, std::string_view closing,
    std::string_view boundary, size_t spacing, std::vector<TagMark>& marks, bool& closed) const
{
    const char* const base = doc_.get();
    to = std::min(to, length_);
    bool startsPiece = true;
    size_t nextPiece = 0;
    size_t count = 0;
    closed = false;
    if (from >= to)
        return 0;
    countTagsIn(base + from, base + to, base + length_, ScannedNames{name, closing, boundary}, closed, count,
        [&](const char* at, TagAt kind, size_t before) {
            const auto offset = static_cast<size_t>(at - base);
            if (kind == TagAt::Boundary) {
                marks.push_back({offset, before, true});
                startsPiece = true;
            } else if (startsPiece || offset >= nextPiece) {
                marks.push_back({offset, before, false});
                startsPiece = false;
                nextPiece = offset + spacing;
            }
        });
    return count;
}

void XmlScanner::borrowDocument(const XmlScanner& owner, size_t position)
{
    release();
    doc_ = DocumentBytes(owner.doc_.get(), FreeDocument(FreeDocument::kBorrowed));
    length_ = owner.length_;
    cursor_ = std::min(position, length_);
}

void XmlScanner::handBack(size_t from, size_t to) const
{
    if (mappedSize_ == 0)
        return;
    const size_t first = (from + kMapPage - 1) / kMapPage * kMapPage;
    const size_t last = std::min(to, mappedSize_) / kMapPage * kMapPage;
    if (last > first)
        ::madvise(doc_.get() + first, last - first, MADV_DONTNEED);
}

int XmlScanner::parseAttributesAfterName()
{
    if (holdsBracket(tag_) &&
        (tag_.find(kCdataStart) != std::string_view::npos || tag_.find("]]") != std::string_view::npos)) {
        rewrittenTag_ = withCdataQuotesPlain(tag_);
        return parseAttributesOf(rewrittenTag_);
    }
    return parseAttributesOf(tag_);
}

int XmlScanner::parseAttributesOf(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && !isXmlSpace(text[i]))
        ++i;
    int count = 0;
    while (true) {
        while (i < text.size() && isXmlSpace(text[i]))
            ++i;
        if (i >= text.size() || text[i] == '?' || text[i] == '/' || text[i] == '>')
            break;
        size_t equals = i;
        while (equals < text.size() && text[equals] != '=')
            ++equals;
        if (equals == text.size())
            break;
        size_t nameEnd = i;
        while (nameEnd < equals && !isXmlSpace(text[nameEnd]))
            ++nameEnd;
        size_t open = equals + 1;
        while (open < text.size() && text[open] != '"' && text[open] != '\'')
            ++open;
        if (open == text.size())
            return -1;
        size_t close = open + 1;
        while (close < text.size() && text[close] != text[open])
            ++close;
        if (close == text.size())
            return -1;
        if (count == kMaxAttributes)
            return -1;
        attributes_[static_cast<size_t>(count++)] = {
            text.substr(i, nameEnd - i), text.substr(open + 1, close - open - 1)};
        i = close + 1;
    }
    attributeCount_ = count;
    return 0;
}

std::optional<std::string_view> XmlScanner::getAttribute(std::string_view name) const
{
    for (int k = 0; k < attributeCount_; ++k)
        if (attributes_[static_cast<size_t>(k)].name == name)
            return attributes_[static_cast<size_t>(k)].value;
    return std::nullopt;
}

std::string XmlScanner::getAttributeText(std::string_view name) const
{
    std::string out;
    if (auto value = getAttribute(name))
        appendDecoded(out, *value, false);
    return out;
}

std::string XmlScanner::getAttributeHref() const
{
    std::string out;
    if (auto value = getAttribute("href"))
        appendDecoded(out, *value, true);
    return out;
}

double XmlScanner::getAttributeNumber(std::string_view name) const
{
    auto value = getAttribute(name);
    if (!value)
        return -1;
    double number = 0;
    return parseCDouble(*value, number) ? number : 0;
}

std::string_view XmlScanner::readElementText()
{
    text_.clear();
    const std::string_view doc = document();
    size_t p = cursor_;
    while (p < doc.size()) {
        // Element texts are short: the block search inline costs less than a call per text.
        const size_t open = static_cast<size_t>(findByte(doc.data() + p, doc.data() + doc.size(), '<') - doc.data());
        appendDecoded(text_, doc.substr(p, open - p), false);
        p = open;
        // A comment is no part of the text: the text goes on after it.
        if (startsWith(doc, p, kCommentStart)) {
            const size_t end = doc.find(kCommentEnd, p + kCommentStart.size());
            p = end == std::string_view::npos ? doc.size() : end + kCommentEnd.size();
            continue;
        }
        if (!startsWith(doc, p, kCdataStart))
            break;
        const size_t contentStart = p + kCdataStart.size();
        size_t end = doc.find(kCdataEnd, contentStart);
        if (end == std::string_view::npos) {
            text_.append(doc.substr(contentStart));
            p = doc.size();
            break;
        }
        text_.append(doc.substr(contentStart, end - contentStart));
        p = end + kCdataEnd.size();
    }
    cursor_ = p;
    return text_;
}

// The text a value is read from: up to limit characters from the cursor, comments left out (a
// number or a time written around one reads as if it were not there). Only a text that meets a
// comment is copied.
std::string_view XmlScanner::lookAhead(size_t limit) const
{
    if (cursor_ >= length_)
        return {};
    const std::string_view doc = document();
    std::string_view text = doc.substr(cursor_, limit);
    size_t open = text.find('<');
    if (open == std::string_view::npos || !startsWith(doc, cursor_ + open, kCommentStart))
        return text;
    valueText_.clear();
    size_t p = cursor_;
    while (valueText_.size() < limit && p < doc.size()) {
        open = std::min(doc.find('<', p), doc.size());
        valueText_.append(doc.substr(p, std::min(open - p, limit - valueText_.size())));
        if (!startsWith(doc, open, kCommentStart))
            break;
        const size_t end = doc.find(kCommentEnd, open + kCommentStart.size());
        p = end == std::string_view::npos ? doc.size() : end + kCommentEnd.size();
    }
    return valueText_;
}

bool XmlScanner::readDouble(double& value) const { return parseCDouble(lookAhead(kNumberLookAhead), value); }

bool XmlScanner::readHex(long long& value) const { return parseCInteger(lookAhead(kNumberLookAhead), 16, value); }

bool XmlScanner::readInt(long long& value) const { return parseCInteger(lookAhead(kNumberLookAhead), 10, value); }

int64_t XmlScanner::readTimeAt() const
{
    float ignored = 0;
    return readTimeAt(ignored);
}

int64_t XmlScanner::readTimeAt(float& fraction) const
{
    return parseIsoTime(lookAhead(kNumberLookAhead), fraction, true);
}

int64_t XmlScanner::readIsoTime(float& fraction) const
{
    return parseIsoTime(lookAhead(kNumberLookAhead), fraction, false);
}

} // namespace terrakit
