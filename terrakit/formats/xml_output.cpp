#include "terrakit/formats/xml_output.h"

namespace terrakit {
namespace {

bool holdsMarkup(std::string_view text) { return text.find_first_of("<&") != std::string_view::npos; }

void appendEscaped(std::string& out, std::string_view text, bool forUrl)
{
    for (char c : text) {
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
    return text.empty() ? file.ok() : file.write(text);
}

} // namespace

void appendEscapedText(std::string& out, std::string_view text) { appendEscaped(out, text, false); }

// A "]]>" inside the text would end a section early: such a text is escaped instead, which every
// reader decodes the same way.
void appendCdataText(std::string& out, std::string_view text)
{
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
    if (address.empty())
        return;
    out += " <link href=\"";
    appendUrlText(out, address);
    out += "\">";
    out += lineEnd;
    appendTextElement(out, "text", text, lineEnd);
    out += " </link>";
    out += lineEnd;
}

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
