/*
 * Keeps one process-wide table from lower-cased extension to the functions that read, write or act
 * on such files. Registration merges into an entry while replacement swaps it whole, and lookups
 * hand back copies. Each operation holds the same mutex while it uses the table.
 */
#include "terrakit/model/format_registry.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace terrakit {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, FormatFunctions> formats;
};

// Constructed on first use, so registrations from static objects of any file are safe.
Registry& registry()
{
    static Registry r;
    return r;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(
        out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

template <typename F>
void keepOrReplace(F& slot, F value)
{
    // A null value keeps the slot, so one file can register a reader for an extension and another
    // its writer, in either order.
    if (value)
        slot = value;
}

} // namespace

void registerFormat(std::string_view extension, const FormatFunctions& functions)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    FormatFunctions& entry = r.formats[lowered(extension)];
    keepOrReplace(entry.read, functions.read);
    keepOrReplace(entry.readBuffer, functions.readBuffer);
    keepOrReplace(entry.write, functions.write);
    keepOrReplace(entry.act, functions.act);
}

FormatFunctions replaceFormat(std::string_view extension, const FormatFunctions& functions)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    FormatFunctions& entry = r.formats[lowered(extension)];
    FormatFunctions previous = entry;
    entry = functions;
    return previous;
}

FormatFunctions formatFor(std::string_view extension)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.formats.find(lowered(extension));
    return it == r.formats.end() ? FormatFunctions{} : it->second;
}

std::vector<std::string> registeredExtensions()
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::string> extensions;
    // An entry that replaceFormat put back to all nulls stays in the map, so empty ones are
    // skipped.
    for (const auto& [extension, functions] : r.formats)
        if (functions.read || functions.readBuffer || functions.write || functions.act)
            extensions.push_back(extension);
    return extensions;
}

} // namespace terrakit
