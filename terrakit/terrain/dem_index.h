#pragma once
// The elevation-model folder, its index file "demIndex.dat", and the engine's one elevation query.
#include <cstdint>
#include <string>

namespace terrakit {

// Brings the list of elevation model files and the folder's "demIndex.dat" up to date. The folder
// is given exactly as the host passes it (it ends with a path separator). Runs at engine start,
// before any query.
void updateDemIndex(const std::string& demDir);
// Appends the entries of an index file to the list: 0, or -1 when it cannot be opened.
int readDemIndex(const std::string& indexPath);
// Writes the list: 0, or -1 (logged) when the file cannot be written.
int writeDemIndex(const std::string& indexPath);

// Elevation in metres at a UTM point (no false northing). mode: 0 bilinear, 1 cubic B-spline,
// 2 cubic Lagrange, 3 inverse distance of the loaded tracks' points. fill is -1 for every caller
// outside the void filling of the files themselves. -32766 when no source has a value; in mode 3,
// -1 when no track point was usable.
float GetElevation(double easting, double northing, uint8_t zone, int mode, int fill);

// The 3-D model grid answers every query instead of the files while this is set (or while the
// 3-D settings force the downloaded elevations); cleared when no grid is built.
void setUse3dGridForElevation(bool on);
bool use3dGridForElevation();

} // namespace terrakit
