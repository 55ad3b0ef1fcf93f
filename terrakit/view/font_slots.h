#pragma once
// The six label font slots: the fonts of map labels and the colour given with each.
#include <cstdint>
#include <string>

#include "terrakit/view/device_colors.h"

namespace terrakit {

// The slot index that makes no font: the face text is the place-search key (at most 35
// characters).
inline constexpr int kPlaceSearchKeySlot = -99;
int createFontSlot(int index, const std::string& face, int sizePoints, bool bold, bool italic, uint32_t colour);
// Makes every slot again on the current device with the face, size and colour it had.
void recreateFontSlots();

} // namespace terrakit
