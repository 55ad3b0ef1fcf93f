#pragma once
// The numbered keys and lists of the settings file: the loaded-file list's columns, the colours,
// the custom WMS servers, the files open at the last save and the user maps. Each open-ended
// list is written from number 0 without gaps and ended by deleting the key after its last entry.
namespace mapwright {
class CSetting;

void ReadListColumns(const CSetting& store);
// Puts every column whose position is outside 1 to 24 back to its defaults.
void ValidateListColumns();
void ResetListColumns();
void ReadColors(const CSetting& store);
void ReadCustomWms(const CSetting& store);

void WriteActiveTracks(CSetting& store);
void WriteUserMaps(CSetting& store);
void WriteCustomWms(CSetting& store);
void WriteColors(CSetting& store);
void WriteListColumns(CSetting& store);

} // namespace mapwright
