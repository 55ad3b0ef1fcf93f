/*
 * Hands an address or city to the control and lists the matches, which arrive through addResult
 * while the search call is still running. The call's return value then decides whether a message
 * row is added or the text joins the recent searches. Going to a match passes only its row number,
 * so the list must keep the order in which the matches came. Recent searches are read from the
 * settings on load and written back on unload.
 */
#include "app/mapsources/frmSearch.h"

#include "platform/forms/format.h"

#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// Bounds the recent searches when they are loaded, added to and saved.
constexpr int kRecentSearches = 7;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr float kTextPoints = 10;
// LayerPaths entry of the cities layer, which the control is handed along with the search.
constexpr int kCitiesLayer = 1;
const char* const kSearchFailed = "Error contacting server, or bad request.  Try again.";
const char* const kNoMatches = "No matches found.";

// The call search() makes, with -1 where a search passes 1; made as the window unloads.
void clearHits() { CallControl("searchGPX", {TextArg(""), TextArg(""), I4Arg(-1), TextArg("")}); }

} // namespace

frmSearchForm::frmSearchForm() : Form("frmSearch")
{
    Caption("Search for address");
    BorderStyle(forms::vbFixedSingle);
    MinButton(false);
    MaxButton(false);
    lblPrompt.Caption("Search by address or city: (ex: \"123 Any Street Tucson, AZ\" Or \"New York, NY\")");
    lblPrompt.WordWrap(true);
    lblResults.Caption("Search Results:");
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblPrompt, &searchCombo, &lblResults})
        c->FontSize(kTextPoints);
    cmdNewSearch.Caption("Search");
    cmdGoto.Caption("Goto");
    cmdCancel.Caption("Cancel");
    cmdCancel.Cancel(true);
    lblNote.WordWrap(true);
    lblNote.Caption(
        "Search requires internet access.  Based on Mapquest's nominatim service, based on OpenSreetMap Data.");

    cmdNewSearch.Click = [this] { search(); };
    searchCombo.Click = [this] { search(); };
    searchCombo.KeyDown = [this](int& key, int) {
        if (key == kKeyEnter)
            search();
        else if (key == kKeyEscape)
            forms::Unload(*this);
    };
    searchResults.KeyDown = [this](int& key, int) {
        if (key == kKeyEscape)
            forms::Unload(*this);
    };
    searchResults.DblClick = [this] { gotoSelected(); };
    cmdGoto.Click = [this] { gotoSelected(); };
    cmdCancel.Click = [this] { forms::Unload(*this); };
}

void frmSearchForm::Form_Load()
{
    Move(Left(), Top(), 6600, 5000);
    lblPrompt.Move(240, 120, 6000, 540);
    searchCombo.Move(240, 720, 4680, 360);
    cmdNewSearch.Move(5040, 700, 1200, 400);
    lblResults.Move(240, 1260, 3000, 300);
    searchResults.Move(240, 1560, 6000, 1800);
    cmdGoto.Move(3600, 3480, 1200, 400);
    cmdCancel.Move(5040, 3480, 1200, 400);
    lblNote.Move(240, 4000, 6000, 480);
    searchCombo.Clear();
    // Stops at the lower of the two limits, so a stored count above seven reads no entry past the
    // seventh.
    for (int i = 0; i < RecentSearchCount && i < kRecentSearches; ++i)
        searchCombo.AddItem(RecentSearches[i]);
}

void frmSearchForm::search()
{
    const std::string text = searchCombo.Text();
    if (text.empty())
        return;
    // Cleared before the call, since clearing afterwards would remove the rows that arrived during
    // it.
    searchResults.Clear();
    // Rows arrive through the control's events during the call; the window may be closed meanwhile.
    forms::FormPtr<frmSearchForm> alive(this);
    const auto found = static_cast<int16_t>(
        CallControl("searchGPX", {TextArg(LayerPaths[kCitiesLayer]), TextArg(text), I4Arg(1), TextArg("")}));
    // Once the window is gone its controls must not be touched, so the result is dropped.
    if (!alive)
        return;
    // Negative means the search failed and zero that nothing matched; either way the text is not
    // added to the recent searches.
    if (found < 0) {
        searchResults.AddItem(kSearchFailed);
        return;
    }
    if (found == 0) {
        searchResults.AddItem(kNoMatches);
        return;
    }
    // The oldest entry is at the top: with seven listed, entry 0 goes and the new text becomes
    // entry 6.
    if (searchCombo.ListCount() >= kRecentSearches)
        searchCombo.RemoveItem(0);
    searchCombo.AddItem(text);
}

void frmSearchForm::gotoSelected()
{
    // With no row selected ListIndex is negative, and the first match is used.
    const int hit = searchResults.ListIndex() < 0 ? 0 : searchResults.ListIndex();
    CallControl("gotoSearchResult", {I4Arg(hit), I4Arg(0)});
}

// Coordinates are rounded for display only: "Tucson" with -110.926 and 32.222 is listed as "Tucson
// (-110.93,32.22)".
void frmSearchForm::addResult(const std::string& name, double x, double y)
{
    searchResults.AddItem(name + " (" + forms::Format(x, "0.00") + "," + forms::Format(y, "0.00") + ")");
}

void frmSearchForm::Form_Unload(int&)
{
    clearHits();
    const int kept = std::min(searchCombo.ListCount(), kRecentSearches);
    for (int i = 0; i < kept; ++i)
        RecentSearches[i] = searchCombo.List(i);
    // Blanks the entry after the last one kept: three searches fill entries 0 to 2 and clear entry
    // 3. With seven kept there is no entry left to blank, hence the test.
    if (kept < kRecentSearches)
        RecentSearches[kept] = "";
    RecentSearchCount = static_cast<int16_t>(kept);
}

} // namespace mapwright
