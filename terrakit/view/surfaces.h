#pragma once
// The window-sized surfaces and the resource textures of the device: made after the device
// and again after every reset or resize.
namespace terrakit {

bool CreateSurfaces();
// dx.screenRect (and the view's size) from the host's client area, or the export's size.
void readScreenRect();
// The window-sized surfaces and the resource tiles, before the device is reset.
void releaseSurfacesAndResources();
// The icon sprite sheet and the waypoint symbol sheet: "sprites.bmp" and "symbols.bmp" from
// the default tracks folder when they are there, else the built-in sheets.
bool loadSpriteSheets();
// Writes the two lines of the "downloading disabled" placeholder onto the download tile.
bool writeDownloadDisabledText();

} // namespace terrakit
