#pragma once
// The six label font slots and the device colour layout they and the overlays draw with.
#include <cstdint>
#include <string>

namespace terrakit {

// The slot index that makes no font: the face text is the place-search key (at most 35
// characters).
inline constexpr int kPlaceSearchKeySlot = -99;
int createFontSlot(int index, const std::string& face, int sizePoints, bool bold, bool italic, uint32_t colour);
// Makes every slot again on the current device with the face, size and colour it had.
void recreateFontSlots();
void setColorFormat(int displayFormat, bool convertible);
// A Windows colour value 0x00BBGGRR (alpha byte passed through) as a device colour.
uint32_t toDeviceColor(uint32_t colour);

} // namespace terrakit
