/*
 * Turns a filled PhotoPageContent into the text of one HTML page, without touching the disk or
 * keeping state between calls. geosnapPageHtml works out the column widths and has the helpers
 * append to one string in document order. That order matters, because the script helper ends the
 * head and starts the body, and the image map helper opens the centring that is closed at the very
 * end. Script and image map are tied together by each photo's index, which names the picture to
 * show on hover.
 */
#include "terrakit/analysis/photo_page_html.h"

#include <cctype>
#include <cstdarg>

#include "platform/port/numbers.h"

#include "terrakit/formats/kml_writer.h"
#include "terrakit/formats/xml_output.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/tiles/url_text.h"

namespace terrakit {
namespace {

// 0.621371192 miles to the kilometre, brought down to the metre: 10000 m gives 6.21 miles.
constexpr double kPageMilesPerMetre = 0.621371192 / 1000;
constexpr double kPageFeetPerMetre = 3.2808;
// Opens a table row and its label cell; the code using it adds the label and closes both.
constexpr const char* kInfoCell = "<tr><td align=left bgcolor=\"AFBFB3\" width=\"100\">";

// The attribute makes the compiler check the arguments against the format, so strings go in
// through c_str(). Layer text belongs in the arguments, not in the format, where a percent sign
// would be read as a conversion.
std::string pageFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string pageFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = port::vcformat(format, args);
    va_end(args);
    return text;
}

void appendPageStyle(std::string& out, int thumbWidth)
{
    out += "<style>\n\t\tA:link {text-decoration: none; color: #0000FF;}\n\t\tA:visited {text-decoration: none; "
           "color: #AF00AF;}\n\t\tA:text{text-decoration: none; cursor: none; color: #54705B}\n\t\ta:hover "
           "{text-decoration:underline}\n\t\tp {FONT-FAMILY: verdana;\n\t\tFONT-SIZE: 11px; color: 000000;}\n\t\ttd "
           "{FONT-FAMILY: verdana;\n\t\tFONT-SIZE: 11px; color: 000000;}\n\t\ttd {border: solid 1px #000000;}\n\t\t"
           "textarea,input,submit { color:#000000; font-family:verdana; font-size:7pt; background-color:AFBFB3; ";
    // Input elements, the toggle button among them, get the thumbnail's width and so match the
    // picture above the button.
    out += pageFormat("width:%dpx; }\n\t\t</style>\n\n", thumbWidth);
}

// Loads each thumbnail in advance into a variable named thumb plus the photo's index, so that
// hovering can show it without waiting.
void appendPageScript(std::string& out, const PhotoPageContent& page)
{
    out += "<script language=\"JavaScript\" type=\"text/javascript\">\n<!--\n";
    // topo tells which picture the large map shows. It starts true because the information table
    // begins with topo.jpg there and aerial.jpg in the small picture.
    out += "topo=true;\n\nif (document.images) {\n";
    out += "thumboff = new Image(); thumboff.src = \"aerial.jpg\"\n";
    // The name is made into an address first and escaped for the script string second; the other
    // way round, the escapes would be encoded as part of the name.
    for (const PhotoPageEntry& photo : page.photos)
        out += pageFormat("thumb%d = new Image(); thumb%d.src = \"%s\"\n", photo.index, photo.index,
            javaScriptStringText(relativeFileAddress("th_" + photo.fileName)).c_str());
    // rollOn receives a variable's name as text, such as thumb7, and eval turns it into that
    // image's address.
    out += "}function rollOn(img){\n\t\tif (document.images) {\n document.thumbnail.src=eval(img + \".src\");\n}}\n";
    out += "function rollOff(){\n\t\tif (document.images) {\n\t\tdocument.thumbnail.src=thumboff.src;\n}\n\t\t}\n\n";
    // Swaps the large and the small picture. thumboff has to change with them, or the next rollOff
    // would put the picture now shown large into the small place too.
    out += "function switchmap(){\n\tif (topo == true) {\n\t\tthumboff.src = \"topo.jpg\";\n\t\tdocument.thumbnail.src "
           "= \"topo.jpg\";\n\t\tdocument.map.src = \"aerial.jpg\";\n\t\ttopo = false;\n\t} else {\n\t\tthumboff.src = "
           "\"aerial.jpg\";\n\t\tdocument.thumbnail.src = \"aerial.jpg\";\n\t\tdocument.map.src = \"topo.jpg\";\n\t\t"
           "topo = true;\n\t}\n\t}\n";
    out += "//-->\n</script>\n</head>\n<body><font face=verdana>\n";
}

// The rectangles are used as picture pixels without scaling. This fits because the information
// table shows the map at exactly viewWidth by viewHeight.
void appendImageMap(std::string& out, const PhotoPageContent& page)
{
    out += "<map name=\"GeosnapMap\">\n";
    for (const PhotoPageEntry& photo : page.photos) {
        const std::string href = htmlEscape(relativeFileAddress(photo.fileName));
        // The thumb name built here must match the variable declared in appendPageScript for the
        // same index.
        out += pageFormat("<area shape=\"RECT\" coords=\"%d,%d,%d,%d\" href=\"%s\" alt=\"%s\" \t\t\t\t\tonmouseover=\""
                          "rollOn('thumb%d'); return true;\" onmouseout=\"rollOff(); return true;\">\n",
            photo.rect[0], photo.rect[1], photo.rect[2], photo.rect[3], href.c_str(),
            htmlEscape(photo.fileName).c_str(), photo.index);
    }
    out += "</map><center>\n";
}

// Counts the rows that the thumbnail cell spans, beginning with the Name row. Its conditions must
// match those that print the rows in appendInformationTable, or the cell would end too early or
// reach into the map's row. With author, keywords and a time set, the result is 4.
int informationRows(const PhotoPageContent& page)
{
    int rows = 1;
    // linkText is not counted, as it has no row of its own and only replaces the text shown for
    // the link.
    for (const std::string* text : {&page.description, &page.author, &page.email, &page.link, &page.keywords})
        rows += text->empty() ? 0 : 1;
    return rows + (page.layerTime != 0 ? 1 : 0);
}

void appendInformationTable(std::string& out, const PhotoPageContent& page, int tableWidth, int valueWidth)
{
    out += pageFormat("<table border=0 cellpadding=\"3\" cellspacing=\"5\" width=\"%d\">\n", tableWidth);
    // The row is left open here: the thumbnail cell joins it as the third column, and the line
    // with the button closes it.
    out += pageFormat("%sName:</td><td width=\"%d\">%s</td>\n", kInfoCell, valueWidth, htmlEscape(page.title).c_str());
    out += pageFormat("<td rowspan = %d align=center width=\"160\">", informationRows(page));
    out += pageFormat("<img name=\"thumbnail\" src=\"aerial.jpg\" width=\"%d\" height=\"%d\" onclick=\"switchmap(); "
                      "return true;\">\n",
        page.thumbWidth, page.thumbHeight);
    out += "<br><input STYLE=\"border: solid #000000 1px\" type=submit name=\"switchbutton\" value=\"Toggle "
           "Topo/Aerial View\" onclick=\"switchmap(); return true;\"></td></tr>\n";
    // The cell goes in as finished HTML, so layer text must be escaped before it is passed.
    auto row = [&](const char* label, const std::string& cell) {
        out += pageFormat("%s%s</td><td width = \"%d\">%s</td></tr>\n", kInfoCell, label, valueWidth, cell.c_str());
    };
    if (!page.description.empty())
        row("Description:", htmlEscape(page.description));
    if (!page.author.empty())
        row("Author:", htmlEscape(page.author));
    if (!page.email.empty())
        row("Author's Email:", "<a href=\"mailto:" + htmlEscape(page.email) + "\">" + htmlEscape(page.email) + "</a>");
    if (!page.link.empty()) {
        const std::string shown = htmlEscape(page.linkText.empty() ? page.link : page.linkText);
        // A link that is not allowed is still shown, but as plain text.
        row("URL:",
            isAllowedPageLink(page.link) ? "<a href=\"" + htmlEscape(page.link) + "\">" + shown + "</a>" : shown);
    }
    // A time of 0 counts as not set, just as in informationRows.
    if (page.layerTime != 0)
        out += pageFormat("%sDate/Time:</td><td = \"%d\">%s</td></tr>\n", kInfoCell, valueWidth,
            htmlEscape(timeToText(page.layerTime)).c_str());
    if (!page.keywords.empty())
        out += pageFormat(
            "%sKeywords:</td><td = \"%d\">%s</td></tr>\n", kInfoCell, valueWidth, htmlEscape(page.keywords).c_str());
    out += pageFormat("<tr><td colspan=3 align=center width=\"%d\">\n", tableWidth);
    // switchmap finds this picture by its name, and USEMAP attaches the clickable areas written by
    // appendImageMap.
    out += pageFormat("<img name=\"map\" src=\"topo.jpg\" width=\"%d\" height=\"%d\" USEMAP=\"#GeosnapMap\" "
                      "border=\"0\">\n",
        page.viewWidth, page.viewHeight);
    out += "</td></tr>\n";
    out += pageFormat("<tr><td colspan=3 align=center width=\"%d\">\n", tableWidth);
    // Only the width is given, so the browser keeps the profile's proportions.
    out += pageFormat("<img width=%d src=profile.bmp border=\"0\">\n\n", page.viewWidth);
    out += "</td></tr>\n</table>\n";
}

// Distances are in metres and the speed in metres per hour, so one factor converts both: an
// avgSpeed of 25000 prints as 15.53 mph (25.00 kph).
void appendSummaryTable(std::string& out, const PhotoPageContent& page, int tableWidth, int valueWidth)
{
    const LayerStatistics& s = page.stats;
    out += pageFormat("<table border=0 cellpadding=\"3\" cellspacing=\"5\" width=\"%d\">\n", tableWidth);
    auto row = [&](const char* label, const std::string& cell) {
        out += pageFormat("%s%s</td><td width = \"%d\">%s</td></tr>\n", kInfoCell, label, valueWidth, cell.c_str());
    };
    row("Total Distance:", pageFormat("%.2f miles (%.2f km)", s.length * kPageMilesPerMetre, s.length / 1000));
    row("Total Trip Time:",
        pageFormat("%s (%s moving time)", printDuration(s.totalTime).c_str(), printDuration(s.movingTime).c_str()));
    row("Total Climbing:", pageFormat("%.0f feet (%.0f m)", s.climb * kPageFeetPerMetre, s.climb));
    row("Total Descending:", pageFormat("%.0f feet (%.0f m)", s.descend * kPageFeetPerMetre, s.descend));
    row("Average Speed:", pageFormat("%.2f mph (%.2f kph)", s.avgSpeed * kPageMilesPerMetre, s.avgSpeed / 1000));
    out += "</table>\n";
}

void appendThumbnailTable(std::string& out, const PhotoPageContent& page)
{
    out += "<TABLE><TR>\n";
    // How many whole thumbnails fit the view's width: 800 over 160 gives 5. A thumbnail wider than
    // the view gives 0, and so does a width of 0, which must not be divided by; all photos then
    // share one row.
    const int perRow = page.thumbWidth > 0 ? page.viewWidth / page.thumbWidth : 0;
    int inRow = 0;
    for (const PhotoPageEntry& photo : page.photos) {
        const std::string href = htmlEscape(relativeFileAddress(photo.fileName));
        const std::string thumb = htmlEscape(relativeFileAddress("th_" + photo.fileName));
        const std::string name = htmlEscape(photo.fileName);
        out += pageFormat("<TD ALIGN=CENTER VALIGN=BOTTOM><FONT face=\"Verdana, Arial, Helvetica, Sans-Serif\" "
                          "size=\"-2\"><A HREF=\"%s\"><IMG SRC=\"%s\" ALT=\"%s\"><BR>%s</A></FONT></TD>\n",
            href.c_str(), thumb.c_str(), name.c_str(), name.c_str());
        // A new row is opened as soon as one is full, so a number of photos that fills the last
        // row exactly ends with an empty row.
        if (perRow > 0 && ++inRow == perRow) {
            out += "</TR><TR>\n";
            inRow = 0;
        }
    }
    // The last row is still open at this point; HTML lets the end of the table close it.
    out += "</TABLE>\n";
}

} // namespace

std::string htmlEscape(const std::string& text)
{
    std::string out;
    appendEscapedText(out, text);
    return out;
}

// The address has no folder in front, so the browser looks next to index.html and the page works
// wherever its folder is put.
std::string relativeFileAddress(const std::string& fileName) { return encodeQueryValue(fileName); }

// Decides whether a link may become an href: one of three known schemes in upper or lower case, or
// a relative address. Bytes are compared as unsigned, so UTF-8 letters are not mistaken for
// control characters.
bool isAllowedPageLink(const std::string& link)
{
    // Only the link is lowered for the comparison, so the scheme must be given in lower case.
    auto startsWith = [&](const char* scheme) {
        const std::string_view s(scheme);
        if (link.size() < s.size())
            return false;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(link[i])) != s[i])
                return false;
        return true;
    };
    if (startsWith("http://") || startsWith("https://") || startsWith("mailto:"))
        return true;
    // Relative: no scheme before the first '/', '?' or '#', and no control characters that
    // browsers drop before reading one.
    for (unsigned char c : link)
        if (c < 0x20 || c == 0x7F)
            return false;
    // A colon is taken as the end of a scheme unless a slash, question mark or hash comes before
    // it: docs/a:b is relative and allowed, while a:b/c is refused.
    const size_t colon = link.find(':');
    return colon == std::string::npos || link.find_first_of("/?#") < colon;
}

std::string geosnapPageHtml(const PhotoPageContent& page)
{
    // Leaves 100 pixels for the label column and at least 100 for the values. A view of 800 with
    // thumbnails of 160 gives 800 and 540; a view of only 300 is widened to 360 and leaves 100.
    const int tableWidth = std::max(page.viewWidth, page.thumbWidth + 200);
    const int valueWidth = tableWidth - (page.thumbWidth + 100);
    std::string out = "<html>\n<head>\n<title>" + htmlEscape(page.title) + "</title>\n";
    appendPageStyle(out, page.thumbWidth);
    appendPageScript(out, page);
    out += "<h2 align=\"center\">" + htmlEscape(page.title) + "</h2>\n";
    appendImageMap(out, page);
    appendInformationTable(out, page, tableWidth, valueWidth);
    appendSummaryTable(out, page, tableWidth, valueWidth);
    appendThumbnailTable(out, page);
    out += "</center>\n</body>\n</html>\n";
    return out;
}

} // namespace terrakit
