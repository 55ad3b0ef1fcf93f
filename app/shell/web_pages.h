#pragma once
// The product's web pages: every help link is a page of the one site the setting ProductWebSite
// names, and a page that no browser could be started for is said, not lost.
#include <string>

namespace mapwright {

// The page's address on the product's site ("/manual.php#climbing").
std::string ProductPage(const std::string& page);

// Opens the address in the user's browser; when none can be started, a message names the
// address. False then.
bool ShowWebPage(const std::string& address);

} // namespace mapwright
