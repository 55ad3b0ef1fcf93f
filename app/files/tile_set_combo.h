#pragma once
// The windows' tile-set combos (the main window's, the view export's, the blend's two): filled
// with the sets offered, read back as a tile-set id, and set to show an id. One entry names each
// level of a set ("Topo 16M", a WMS server's "Color 0.25°"), or each family once ("Topo", the
// server's name) as the family names and the 3-D view have it.
#include <cstdint>
#include <string>

#include "platform/forms/forms.h"

#include "app/files/tile_set_ids.h"

namespace mapwright {

enum class TileSetNaming { Levels, Families };

// Step suffixes of the custom WMS servers' entries, steps 0 to 5.
extern const char* const WmsStepSuffixes[kWmsSteps];

// An online entry whose name holds "Hide" is never listed, nor a server the program names not.
bool isHiddenTileSetName(const std::string& name);
// The family ("Topo", "Aerial", ...) of a built-in id, empty when none.
std::string tileSetFamilyOf(int id);

// Fills the combo afresh with the sets offered (the blend "Combo" among the families only when
// `withBlend`), its drop-down sized in `form`.
void FillTileSetCombo(forms::Form& form, forms::ComboBox& combo, TileSetNaming naming, bool withBlend);

// The id an entry of the level naming stands for; -1 for a text that names no set.
int32_t TileSetIdOfName(const std::string& name);
// The id the combo's text stands for; with the family naming 0 for a text that names none.
int32_t TileSetIdInCombo(const forms::ComboBox& combo, TileSetNaming naming);

// Selects the entry that names the id, with the run-time errors of a missing entry ignored, and
// answers the id as the combo shows it (ids above the built-in sets up to their range read as
// the last one). kNoMapTileSet changes nothing; a hidden online set selects no entry.
int32_t ShowTileSetInCombo(forms::ComboBox& combo, int32_t id, TileSetNaming naming);

} // namespace mapwright
