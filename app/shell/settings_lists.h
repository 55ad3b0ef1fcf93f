#pragma once
// The [Colors] section of the settings file: the 26 colours by index. The other numbered lists
// (the list columns, the open files, the user maps, the custom WMS servers) belong to the loaded
// files' room (app/files/settings_lists.h).
namespace mapwright {
class CSetting;

void ReadColors(const CSetting& store);
void WriteColors(CSetting& store);

} // namespace mapwright
