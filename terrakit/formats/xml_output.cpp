/*
 * Builds XML text in which markup characters are escaped or held in CDATA and characters forbidden
 * by XML 1.0 are left out. The append functions add to a string, and the write functions run the
 * same code on a temporary string and pass it to a file writer. Elements are put together from
 * these parts: a link escapes its address as a URL and holds its text in a nested element.
 */
#include "terrakit/formats/xml_output.h"

namespace terrakit {
namespace {

bool holdsMarkup(std::string_view text) { return text.find_first_of("<&") != std::string_view::npos; }

// XML 1.0 allows no control characters but tab, line feed and carriage return, and neither
// U+FFFE nor U+FFFF; a document holding one no longer parses, so they are left out.
bool isForbiddenControl(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// The length of a forbidden character starting at text[at], or 0 when the character is allowed.
size_t forbiddenLengthAt(std::string_view text, size_t at)
{
    if (isForbiddenControl(text[at]))
        return 1;
    // U+FFFE and U+FFFF are the bytes EF BF BE and EF BF BF in UTF-8. Masking the last byte with
    // 0xFE makes both equal BE; the length test keeps the reads inside the text.
    if (static_cast<unsigned char>(text[at]) == 0xEF && at + 2 < text.size() &&
        static_cast<unsigned char>(text[at + 1]) == 0xBF && (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE)
        return 3;
    return 0;
}

// Works byte by byte, and other UTF-8 bytes pass through unchanged. For a URL only blanks and
// backslashes are treated differently: C:\my maps becomes C:/my%20maps.
void appendEscaped(std::string& out, std::string_view text, bool forUrl)
{
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (const size_t skip = forbiddenLengthAt(text, at)) {
            // One less than the length, because the loop adds 1 itself: three bytes at index 10
            // lead to index 13.
            at += skip - 1;
            continue;
        }
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case ' ': forUrl ? out += "%20" : out += c; break;
        case '\\': out += forUrl ? '/' : c; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
}

template <typename Append>
bool writeThrough(port::SafeFileWriter& file, Append&& append)
{
    std::string text;
    append(text);
    // Nothing to write is no failure in itself, but an earlier failure of the file is still
    // answered.
    return text.empty() ? file.ok() : file.write(text);
}

} // namespace

void appendAllowedXml(std::string& out, std::string_view text)
{
    // start marks the first byte not yet copied, so allowed text is appended in whole runs between
    // the characters left out.
    size_t start = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t skip = forbiddenLengthAt(text, at);
        if (skip == 0) {
            ++at;
            continue;
        }
        out.append(text.substr(start, at - start));
        at += skip;
        start = at;
    }
    out.append(text.substr(start));
}

void appendEscapedText(std::string& out, std::string_view text) { appendEscaped(out, text, false); }

// A "]]>" inside the text would end a section early: such a text is escaped instead, which every
// reader decodes the same way.
void appendCdataText(std::string& out, std::string_view text)
{
    // Left out first, so that no "]]>" forms where a forbidden character stood between.
    std::string allowed;
    // Copies the text only when it holds something forbidden. text then becomes a view of allowed,
    // which is declared outside the loop to outlive it, and at no longer fits, hence the break.
    for (size_t at = 0; at < text.size(); ++at) {
        if (forbiddenLengthAt(text, at) != 0) {
            appendAllowedXml(allowed, text);
            text = allowed;
            break;
        }
    }
    // Text without "<" or "&" needs no section and is escaped directly. "Tom & Ann" gets a CDATA
    // section, while "a<b]]>" becomes "a&lt;b]]&gt;".
    if (!holdsMarkup(text) || text.find("]]>") != std::string_view::npos) {
        appendEscapedText(out, text);
        return;
    }
    out += "<![CDATA[";
    out += text;
    out += "]]>";
}

void appendUrlText(std::string& out, std::string_view text) { appendEscaped(out, text, true); }

void appendTextElement(std::string& out, std::string_view name, std::string_view text, std::string_view lineEnd)
{
    // An empty text leaves out the whole element. The name is written as given, so it must already
    // be a valid element name.
    if (text.empty())
        return;
    out += " <";
    out += name;
    out += '>';
    appendCdataText(out, text);
    out += "</";
    out += name;
    out += '>';
    out += lineEnd;
}

void appendLinkElement(std::string& out, std::string_view address, std::string_view text, std::string_view lineEnd)
{
    // Without an address the link text is left out as well.
    if (address.empty())
        return;
    out += " <link href=\"";
    appendUrlText(out, address);
    out += "\">";
    out += lineEnd;
    // Adds nothing when text is empty, so the link then has no "text" child.
    appendTextElement(out, "text", text, lineEnd);
    out += " </link>";
    out += lineEnd;
}

// Like the write functions below, makes a single write of the complete text and returns false when
// the file writer reports a failure.
bool writeEscapedText(port::SafeFileWriter& file, std::string_view text)
{
    return writeThrough(file, [&](std::string& out) { appendEscapedText(out, text); });
}

bool writeCdataText(port::SafeFileWriter& file, std::string_view text)
{
    return writeThrough(file, [&](std::string& out) { appendCdataText(out, text); });
}

bool writeUrlText(port::SafeFileWriter& file, std::string_view text)
{
    return writeThrough(file, [&](std::string& out) { appendUrlText(out, text); });
}

bool writeTextElement(
    port::SafeFileWriter& file, std::string_view name, std::string_view text, std::string_view lineEnd)
{
    return writeThrough(file, [&](std::string& out) { appendTextElement(out, name, text, lineEnd); });
}

bool writeLinkElement(
    port::SafeFileWriter& file, std::string_view address, std::string_view text, std::string_view lineEnd)
{
    return writeThrough(file, [&](std::string& out) { appendLinkElement(out, address, text, lineEnd); });
}

} // namespace terrakit
