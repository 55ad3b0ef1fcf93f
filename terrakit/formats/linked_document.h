#pragma once
// How the KML reader fetches the document a network link names. The HTTP client lives in a room
// above the formats, so it installs the fetch when the engine starts; until then a link cannot be
// followed and the read answers that the linked document is unavailable.
#include <string>
#include <vector>

namespace terrakit {

// Fetches url into response, at most maxBytes of it: the number of bytes, or 0 or less when the
// document could not be fetched.
using LinkedDocumentFetch = int (*)(const std::string& url, std::string& response, int maxBytes);

void installLinkedDocumentFetch(LinkedDocumentFetch fetch);
// The installed fetch's answer, or -1 with a log line when none is installed.
int fetchLinkedDocument(const std::string& url, std::string& response, int maxBytes);

// The largest linked document the reader takes.
inline constexpr int kMaxLinkedDocumentBytes = 5'000'000;

// The address prefixes of the web-map service whose network links the reader follows: a link is
// followed only when its own address starts with one of them. A setting, so that tests can name
// a server on 127.0.0.1.
std::vector<std::string> networkLinkPrefixes();
void setNetworkLinkPrefixes(std::vector<std::string> prefixes);

} // namespace terrakit
