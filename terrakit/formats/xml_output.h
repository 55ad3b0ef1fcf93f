#pragma once
// Text output shared by the XML writers. Texts are written as their bytes; only what would break
// the markup is escaped, and characters XML 1.0 forbids (control characters other than tab, line
// feed and carriage return; U+FFFE and U+FFFF) are left out. Each function comes in two forms: one appends to a text in memory, the
// other writes to an open file (and answers whether the write succeeded).
#include <string>
#include <string_view>

#include "platform/port/safe_file.h"

namespace terrakit {

// GPX is written with bare line feeds; formats written in text mode pass port::kTextModeLineEnd.
inline constexpr std::string_view kXmlLineEnd = "\n";

// "<" as "&lt;", ">" as "&gt;", "&" as "&amp;", double and single quotes as "&quot;" and "&apos;"
// (so the text may stand in an attribute as well); every other byte unchanged.
void appendEscapedText(std::string& out, std::string_view text);
// A CDATA section when the text holds "<" or "&" (split where the text holds "]]>"); otherwise
// escaped.
void appendCdataText(std::string& out, std::string_view text);
// Escaped, with each blank as "%20" and each backslash as "/".
void appendUrlText(std::string& out, std::string_view text);
// The text with the characters XML forbids left out and nothing escaped (inside CDATA).
void appendAllowedXml(std::string& out, std::string_view text);
// For a non-empty text: " <name>" text (as CDATA where needed) "</name>" and the line end.
void appendTextElement(
    std::string& out, std::string_view name, std::string_view text, std::string_view lineEnd = kXmlLineEnd);
// For a non-empty address: " <link href="address">", the element "text" (when not empty) and
// " </link>", each on its own line.
void appendLinkElement(
    std::string& out, std::string_view address, std::string_view text, std::string_view lineEnd = kXmlLineEnd);

bool writeEscapedText(port::SafeFileWriter& file, std::string_view text);
bool writeCdataText(port::SafeFileWriter& file, std::string_view text);
bool writeUrlText(port::SafeFileWriter& file, std::string_view text);
bool writeTextElement(
    port::SafeFileWriter& file, std::string_view name, std::string_view text, std::string_view lineEnd = kXmlLineEnd);
bool writeLinkElement(port::SafeFileWriter& file, std::string_view address, std::string_view text,
    std::string_view lineEnd = kXmlLineEnd);

} // namespace terrakit
