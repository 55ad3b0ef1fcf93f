#include "app/shell/settings_lists.h"

#include <string>

#include "app/shell/builtin_tables.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

std::string colorKey(int n) { return "Color" + std::to_string(n); }

} // namespace

void ReadColors(const CSetting& store)
{
    for (int n = 0; n < kColorCount; ++n)
        Colors[n] = store.GetSettingLong("Colors", colorKey(n), DefaultColorTable[static_cast<size_t>(n)]);
}

void WriteColors(CSetting& store)
{
    for (int n = 0; n < kColorCount; ++n)
        store.SaveSettingLong("Colors", colorKey(n), Colors[n]);
}

} // namespace mapwright
