/*
 * Collects text in memory, turns line feeds into CR LF and hands the result to the file writer in
 * large batches. create must succeed first, then come text and printf, and finish writes the
 * remainder and commits.
 */
#include "terrakit/formats/text_mode_output.h"

#include <cstdarg>

#include "platform/port/numbers.h"
#include "platform/port/text_encoding.h"

#include "terrakit/core/log.h"
#include "terrakit/model/file_results.h"

namespace terrakit {
namespace {
constexpr size_t kTextModeBatchBytes = 1 << 16;
} // namespace

bool TextModeFile::create(const char* writer, const std::string& path)
{
    // Only the pointer is kept for the log line in finish, so the string must outlive this object;
    // a literal does.
    writer_ = writer;
    if (out_.open(path))
        return true;
    logPrintf("%s: cannot create '%s': %s\n", writer, path.c_str(), out_.error().c_str());
    return false;
}

void TextModeFile::text(std::string_view text)
{
    for (size_t start = 0; start < text.size();) {
        const size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            buffer_.append(text.substr(start));
            break;
        }
        // Callers give bare line feeds: a text already holding "\r\n" would come out as "\r\r\n".
        buffer_.append(text.substr(start, feed - start));
        buffer_.append("\r\n");
        start = feed + 1;
    }
    flushIfLarge();
}

void TextModeFile::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string formatted = port::vcformat(format, args);
    va_end(args);
    text(formatted);
}

void TextModeFile::flushIfLarge()
{
    if (buffer_.size() < kTextModeBatchBytes)
        return;
    // The result is not examined here; finish reports a failure through commit.
    out_.write(buffer_);
    buffer_.clear();
}

int TextModeFile::finish()
{
    if (!buffer_.empty())
        out_.write(buffer_);
    buffer_.clear();
    if (out_.commit())
        return kOk;
    logPrintf("%s: cannot write '%s': %s\n", writer_, out_.target().c_str(), out_.error().c_str());
    return kFailed;
}

std::string_view TextModeFile::asUtf8(std::string_view text, std::string& repaired)
{
    if (port::isValidUtf8(text))
        return text;
    repaired = port::repairUtf8(text);
    return repaired;
}

} // namespace terrakit
