#pragma once
// Text is UTF-8 inside the engine and the program. Files that declare ISO-8859-1 or
// windows-1252 are transcoded on reading.
#include <cstddef>
#include <string>
#include <string_view>

namespace port {

enum class TextEncoding { Utf8, Latin1, Windows1252 };

// Recognises an encoding name as XML declarations and HTTP headers write it ("ISO-8859-1",
// "latin1", "windows-1252", "cp1252", "UTF-8"); unknown names are taken as UTF-8.
TextEncoding encodingFromName(std::string_view name);

std::string latin1ToUtf8(std::string_view text);
std::string windows1252ToUtf8(std::string_view text);
std::string toUtf8(std::string_view text, TextEncoding from);
// The other way, for devices that keep texts in windows-1252: a letter written decomposed (a
// base letter and combining marks, as some systems store it) is composed first, and a character
// the code page does not hold becomes '?'. Bytes that are not UTF-8 are kept as they stand.
std::string utf8ToWindows1252(std::string_view text);

bool isValidUtf8(std::string_view text);
// Bytes that are not valid UTF-8 are taken as windows-1252, so text from an unlabelled file
// written in that code page still shows its accented letters.
std::string repairUtf8(std::string_view text);

// The longest prefix of at most maxBytes bytes that does not split a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, size_t maxBytes);

} // namespace port
