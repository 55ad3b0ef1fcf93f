#pragma once
// A saved file written in text mode: every line feed the writer gives becomes CR LF on disk.
// Numbers are formatted without the locale. The file replaces its target only when every write
// succeeded (port::SafeFileWriter).
#include <string>
#include <string_view>

#include "platform/port/safe_file.h"

namespace terrakit {

class TextModeFile {
public:
    // False (with a log line naming writer and path) when the file cannot be created.
    bool create(const char* writer, const std::string& path);
    void text(std::string_view text);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes what is buffered and commits the file: kOk, or kFailed with a log line.
    int finish();

    // Texts the document holds are UTF-8: a text that is not (from a file whose reader kept its
    // bytes) is taken as the windows-1252 text it most likely was.
    static std::string_view asUtf8(std::string_view text, std::string& repaired);

private:
    void flushIfLarge();

    port::SafeFileWriter out_;
    std::string buffer_;
    const char* writer_ = "";
};

} // namespace terrakit
