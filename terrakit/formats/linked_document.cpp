/*
 * Keeps two process-wide settings for following network links, the installed fetch function in an
 * atomic and the address prefixes behind a mutex, so threads may read and replace them
 * concurrently.
 */
#include "terrakit/formats/linked_document.h"

#include <atomic>
#include <mutex>

#include "terrakit/core/log.h"

namespace terrakit {
namespace {

std::atomic<LinkedDocumentFetch> installedFetch{nullptr};

std::mutex prefixLock;
// Hands out a reference to the shared list, so callers hold prefixLock while they use it.
std::vector<std::string>& prefixList()
{
    static std::vector<std::string> prefixes = {
        "http://maps.google.com/",
        "https://maps.google.com/",
        "http://www.google.com/maps/",
    };
    return prefixes;
}

} // namespace

void installLinkedDocumentFetch(LinkedDocumentFetch fetch) { installedFetch = fetch; }

int fetchLinkedDocument(const std::string& url, std::string& response, int maxBytes)
{
    // Loaded once, so the pointer tested is the one called even if another is installed meanwhile.
    const LinkedDocumentFetch fetch = installedFetch.load();
    if (!fetch) {
        logPrintf("readTrack_KML: no HTTP client to fetch '%s'\n", url.c_str());
        return -1;
    }
    return fetch(url, response, maxBytes);
}

std::vector<std::string> networkLinkPrefixes()
{
    std::lock_guard lock(prefixLock);
    // The copy is made under the lock, so the caller can go through it freely.
    return prefixList();
}

void setNetworkLinkPrefixes(std::vector<std::string> prefixes)
{
    std::lock_guard lock(prefixLock);
    prefixList() = std::move(prefixes);
}

} // namespace terrakit
