/*
 * Builds addresses on the product's site and opens them, falling back to a message box the user
 * can copy from by hand.
 */
#include "app/shell/web_pages.h"

#include "platform/forms/msgbox.h"
#include "platform/forms/shell.h"

#include "app/shell/settings_vars.h"

namespace mapwright {

std::string ProductPage(const std::string& page)
{
    std::string site = ProductWebSite;
    // Exactly one slash joins the two: "site//" with "a.php" or "/a.php" gives "site/a.php".
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site + (page.empty() || page.front() == '/' ? page : "/" + page);
}

bool ShowWebPage(const std::string& address)
{
    if (forms::OpenWebAddress(address))
        return true;
    forms::MsgBox("No web browser could be started to show " + address + "\r\n\r\nOpen it in a browser yourself.",
        forms::vbExclamation);
    return false;
}

} // namespace mapwright
