/*
 * Cuts number lists into tokens and tests or converts them. Tokens are views, so the text and the
 * delimiters must outlive the cutter and its tokens.
 */
#include "terrakit/formats/number_text.h"

#include <charconv>
#include <cmath>

namespace terrakit {

// Tests characters only: "1-2" and "" pass, so a token still has to go through numberValue for its
// value.
bool isNumberText(std::string_view token)
{
    for (char c : token)
        if (!(c >= '0' && c <= '9') && c != '.' && c != '-')
            return false;
    return true;
}

std::string_view trimBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> numberValue(std::string_view token)
{
    // from_chars takes no "+"; a "+" before a sign is not a number.
    if (!token.empty() && token.front() == '+' && (token.size() < 2 || token[1] != '-'))
        token.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (token.empty() || error != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool TokenCutter::next(std::string_view& token)
{
    const size_t start = text_.find_first_not_of(delimiters_, at_);
    // Nothing but delimiters is left; token keeps its former value.
    if (start == std::string_view::npos) {
        at_ = text_.size();
        return false;
    }
    size_t end = text_.find_first_of(delimiters_, start);
    if (end == std::string_view::npos)
        end = text_.size();
    token = text_.substr(start, end - start);
    // Steps over the one delimiter that ended the token, so after setDelimiters the next token
    // starts behind it even if the new set lacks it.
    at_ = end < text_.size() ? end + 1 : end;
    return true;
}

} // namespace terrakit
