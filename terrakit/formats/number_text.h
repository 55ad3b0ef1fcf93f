#pragma once
// Tokens of coordinate and number lists in the text formats.
#include <cstddef>
#include <optional>
#include <string_view>

namespace terrakit {

// True when the token consists only of digits, points and minus signs; an empty token counts.
bool isNumberText(std::string_view token);
// The whole token as a finite decimal number, with an optional leading "+" or "-" and exponent;
// nullopt for anything else (an empty token, "inf", trailing characters).
std::optional<double> numberValue(std::string_view token);
// The text without the blanks, tabs and carriage returns at either end.
std::string_view trimBlanks(std::string_view text);

// Cuts text into tokens at any of the delimiters, skipping empty ones, like strtok.
class TokenCutter {
public:
    TokenCutter(std::string_view text, std::string_view delimiters) : text_(text), delimiters_(delimiters) { }
    // The next token; false when none is left.
    bool next(std::string_view& token);
    // Uses other delimiters from here on.
    void setDelimiters(std::string_view delimiters) { delimiters_ = delimiters; }

private:
    std::string_view text_;
    std::string_view delimiters_;
    size_t at_ = 0;
};

} // namespace terrakit
