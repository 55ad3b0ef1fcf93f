#pragma once
// The main window's whole menu tree, once: the menu bar in its order, then the pop-up menus (top
// menus that never show in the bar). Each line is one entry at its depth under the line above of
// one depth less; the same list gives the typed ids (MenuId) and the table the menus are built
// from, so an entry is named in one place only.
//
//     MENU(depth, id, caption, shortcut, flags)
//     MENU_ARRAY(depth, id, count, flags)     entries id(0) to id(count - 1), captions set apart
//     SEPARATOR(depth)
//     TILE_SET(id, caption, flags, brings)    a tile-set entry of the Map menu (depth 1, no shortcut)
//                                             and what it brings up (map_menu_tile_sets.h)
//
// flags: kMenuHidden (declared invisible), kMenuChecked (ticked from the start), kMenuTitle (an
// entry that only names what a pop-up was opened on, never a command). A command entry stays
// disabled until the room that carries its command wires it (MainMenus::wire); an entry holding
// others is a menu and always enabled.
//
// A tile-set entry that names an online server names it by its caption in the servers' rows
// (platform/port/tile_servers.h); a server entry that hands the map a key hands it the row's key,
// and the caption of one whose server has a key shows it where it says "[*]".
#define MAPWRIGHT_MAIN_MENU_TREE(MENU, MENU_ARRAY, SEPARATOR, TILE_SET)                                                \
    MENU(0, mnuFile, "&File", "", 0)                                                                                   \
    MENU(1, mnuNew, "&New", "Ctrl+N", 0)                                                                               \
    MENU(1, mnuOpen, "&Open", "Ctrl+O", 0)                                                                             \
    SEPARATOR(1)                                                                                                       \
    MENU(1, mnuSaveSel, "Save &Selected Files", "", 0)                                                                 \
    MENU(1, mnuSaveAs, "Save Selected File &as...", "", 0)                                                             \
    MENU(1, mnuSaveAll, "Save &All Files", "", 0)                                                                      \
    SEPARATOR(1)                                                                                                       \
    MENU(1, mnuPrint, "&Print", "Ctrl+P", 0)                                                                           \
    MENU(1, mnuExport, "&Export View...", "Ctrl+E", 0)                                                                 \
    MENU(1, mnuExportParams, "Export &View Parameters", "", 0)                                                         \
    MENU(1, mnuOrder, "Order Printed &Map...", "", 0)                                                                  \
    SEPARATOR(1)                                                                                                       \
    MENU(1, mnuExit, "E&xit", "", 0)                                                                                   \
                                                                                                                       \
    MENU(0, mnuEdit, "&Edit", "", 0)                                                                                   \
    MENU(1, mnuUndo, "&Undo", "Ctrl+Z", 0)                                                                             \
    SEPARATOR(1)                                                                                                       \
    MENU(1, mnuSelectPoint, "&Edit Points (single point)", "", 0)                                                      \
    MENU(1, mnuSelectPoints, "Edit Points (&box select)", "", 0)                                                       \
    MENU(1, mnuCutTracks, "&Cut Tracks", "", 0)                                                                        \
    MENU(1, mnuMergeTracks, "&Merge Tracks", "", 0)                                                                    \
                                                                                                                       \
    MENU(0, mnuMap, "&Map", "", 0)                                                                                     \
    MENU(1, mnuPan, "P&an Map", "", 0)                                                                                 \
    MENU(1, mnuMarkWP, "&Mark Waypoint", "", 0)                                                                        \
    MENU(1, mnuDrawTrack, "&Draw Track / Line", "", 0)                                                                 \
    SEPARATOR(1)                                                                                                       \
    TILE_SET(mnuMyTopo, "Topo - [*] &MyTopo", 0, ServerKey("MyTopo"))                                                  \
    TILE_SET(mnuUSGStopomap, "Topo - [*] US&GS Topo", 0, ServerKey("USGS Topo"))                                       \
    TILE_SET(mnuTopo, "Topo - [*] US &Topo", 0, ServerKey("US Topo"))                                                  \
    TILE_SET(mnuGterrain, "Topo - [*] GE Terrain", 0, ServerKey("GE Terrain", HeldKeys::Forgotten))                    \
    TILE_SET(mnuCanTopo, "Topo - [N] Ca&nadian Topo", 0, MapKey("n"))                                                  \
    TILE_SET(mnuNZtopo, "Topo - [*] NZ / OZ Topo", 0, ServerSet("NZ / OZ Topo"))                                       \
    TILE_SET(mnuOpenTopo, "Topo - OpenTopoMap", 0, ServerSet("OpenTopoMap"))                                           \
    TILE_SET(mnuLandOwner, "Blend - [A] LandOwnership (US)", 0, BlendOverServer("Land Ownership (US)"))                \
    TILE_SET(mnuOldTopo, "Topo - [D] MSRMaps (deprecated)", 0, BuiltInSet(kOldTopoTileSet))                            \
    TILE_SET(mnuGaerials, "Aerial - [*] GE Aerials", 0, ServerKey("GE Aerial", HeldKeys::Forgotten))                   \
    TILE_SET(mnuColorSpecial, "Aerial - [C] &Color Aerial", 0, MapKey("c", HeldKeys::Forgotten))                       \
    TILE_SET(mnuUSGSImage, "Aerial - [*] &USGS Aerial Imagery", 0, ServerKey("USGS Imagery"))                          \
    TILE_SET(mnuLandsat, "Aerial - [L] &LandSat", 0, MapKey("l"))                                                      \
    TILE_SET(mnuAerial, "Aerial - [B] &B/W Aerial (deprecated)", 0, MapKey("B"))                                       \
    TILE_SET(mnuGstreet, "Street - [*] G Street", 0, ServerKey("G Street", HeldKeys::Forgotten))                       \
    TILE_SET(mnuStreet, "Street - [*] &Street", 0, ServerKey("Open Street Map"))                                       \
    TILE_SET(mnuTiger, "Switch to T&IGER [*]", kMenuHidden, ServerKey("MapQuest OSM Hide"))                            \
    TILE_SET(mnuOpenCycle, "Street - [*] Open Cycle Map", 0, ServerListed("Open Cycle Map"))                           \
    TILE_SET(mnuElevation, "Misc - [E] &Elevation", 0, MapKey("e"))                                                    \
    SEPARATOR(1)                                                                                                       \
    MENU(1, mnuCombo, "C&ombo/Blend Mode [O]", "", 0)                                                                  \
    MENU(2, mnuCombo2, "Switch to C&ombo/Blend Mode [O]", "", 0)                                                       \
    MENU(2, mnuComboOpts, "Combo Options", "", 0)                                                                      \
                                                                                                                       \
    MENU(0, mnuToggles, "&Toggles", "", 0)                                                                             \
    MENU(1, mnuShowTracks, "Show Tracks", "", kMenuChecked)                                                            \
    MENU(1, mnuShowWaypoints, "Show Waypoints", "", kMenuChecked)                                                      \
    MENU(1, mnuShowTrackNames, "Show Track Names", "", kMenuChecked)                                                   \
    MENU(1, mnuShowTiles, "Show Maps", "", kMenuChecked)                                                               \
    MENU(1, mnuShowPhotos, "Show Photos", "", kMenuChecked)                                                            \
    MENU(1, mnuShadeTracks, "Track Shading", "", 0)                                                                    \
    MENU_ARRAY(2, mnuShade, 8, 0)                                                                                      \
    MENU(1, mnuShadeRelief, "Shaded Relief", "", kMenuChecked)                                                         \
    MENU(1, mnuTogDownload, "Toggle Downloading", "", 0)                                                               \
    MENU(1, mnuShowArrows, "Show Arrows", "", kMenuChecked)                                                            \
    MENU(1, mnuToggle3D, "Toggle 2D/&3D [3]", "", 0)                                                                   \
    SEPARATOR(1)                                                                                                       \
    MENU(1, mnToggleLandOwner, "Land Ownership Blend", "", 0)                                                          \
    MENU(1, mnuGoogle, "Open Google Maps Mode", "", kMenuHidden)                                                       \
                                                                                                                       \
    MENU(0, mnuGoto, "Go&to", "", 0)                                                                                   \
    MENU(1, mnuGo, "&Goto Coordinate..", "", 0)                                                                        \
    MENU(1, mnuCity, "&Find Address/City..", "Ctrl+F", 0)                                                              \
                                                                                                                       \
    MENU(0, mnuAnalysis, "&Analysis", "", 0)                                                                           \
    MENU(1, mnuProfileTool, "&Elevation Profile", "", 0)                                                               \
    SEPARATOR(1)                                                                                                       \
    MENU(1, mnuAdvancedTracks, "Advanced Track Tools", "", 0)                                                          \
    MENU(1, cmdClimb, "&Climbing Analysis", "", 0)                                                                     \
    MENU(1, cmdLap, "L&ap Analysis", "", 0)                                                                            \
    MENU(1, mnuAthlete, "&Run Analysis", "", 0)                                                                        \
    MENU(1, mnuPower, "&Power Analysis", "", 0)                                                                        \
    MENU(1, mnuGeosnap, "&Geosnap", "", 0)                                                                             \
    SEPARATOR(1)                                                                                                       \
    MENU(1, cmdCalender, "&Log Book", "", 0)                                                                           \
    MENU(1, MakeNetwork, "Make &Network", "", 0)                                                                       \
    MENU(1, cmdMultiPlay, "&Multi-Playback", "", 0)                                                                    \
    MENU(1, cmdSim, "&Trail Simulation", "", kMenuHidden)                                                              \
    MENU(1, mnuSPOT, "&SPOT Replays", "", kMenuHidden)                                                                 \
                                                                                                                       \
    MENU(0, mnuGPS, "&GPS", "", 0)                                                                                     \
    MENU(1, GPSxfer, "&GPS Transfer", "Ctrl+G", 0)                                                                     \
    MENU(1, mnuTrack, "&Live Tracking", "", 0)                                                                         \
                                                                                                                       \
    MENU(0, mnuOptions, "&Options", "", 0)                                                                             \
    MENU(1, mnuPreferences, "&Preferences", "Ctrl+R", 0)                                                               \
    MENU(1, mnu3D, "&3d Settings", "", 0)                                                                              \
    MENU(1, mnuImageProps, "&Combo Blending", "", 0)                                                                   \
    MENU(1, mnuElevTiles, "Shaded Relief / &Elevation Tiles", "", 0)                                                   \
                                                                                                                       \
    MENU(0, mnuWindow, "&Window", "", 0)                                                                               \
    MENU(1, mnuLayers, "G&IS Layers", "Ctrl+I", 0)                                                                     \
    MENU(1, mnuUserMap, "&User Map Library", "Ctrl+U", 0)                                                              \
    MENU(1, mnuWMS, "&WMS Custom Servers", "", 0)                                                                      \
    MENU(1, mnuScale, "&Shading Scale", "", 0)                                                                         \
    MENU(1, mnuNudge, "&Correct Map Offset", "", 0)                                                                    \
    MENU(1, mnuBatchDownload, "&Batch Download Tool", "", 0)                                                           \
                                                                                                                       \
    MENU(0, mnuDebug, "&Debug", "", kMenuHidden)                                                                       \
    MENU(1, mnuDebugDialog, "Debug Dialog", "", 0)                                                                     \
                                                                                                                       \
    MENU(0, mnuHidden, "Hidden", "", kMenuHidden)                                                                      \
    MENU(1, mnuNimbo, "Poly/GPX Stat Tool", "", 0)                                                                     \
                                                                                                                       \
    MENU(0, mnuHelp, "&Help", "", 0)                                                                                   \
    MENU(1, Help2, "&Help", "", 0)                                                                                     \
    MENU(1, mnuCheckUpdate, "Check for &Updates", "", 0)                                                               \
    SEPARATOR(1)                                                                                                       \
    MENU(1, About, "&About", "", 0)                                                                                    \
                                                                                                                       \
    /* The loaded-file list's menus for one row and for several. */                                                    \
    MENU(0, mnuSingleTrack, "SingleTrack", "", kMenuHidden)                                                            \
    MENU(1, mnuCenter, "Center Map on File", "", 0)                                                                    \
    MENU(1, mnuEnableSingle, "&Enable File", "", 0)                                                                    \
    MENU(1, mnuDisableSingle, "&Disable File", "", 0)                                                                  \
    MENU(1, mnuSaveSingle, "&Save File", "", 0)                                                                        \
    MENU(1, mnuSaveAsSingle, "Save As...", "", 0)                                                                      \
    MENU(1, mnuRemoveSingle, "Unload File", "", 0)                                                                     \
    MENU(1, mnuSingleAnalysis, "Analysis", "", 0)                                                                      \
    MENU(2, mnuRAdvanced, "Advanced Track Tools", "", 0)                                                               \
    MENU(2, mnuRClimb, "&Climbing Analysis", "", 0)                                                                    \
    MENU(2, mnuRGeosnap, "G&eosnap", "", 0)                                                                            \
    MENU(2, mnuRLap, "L&ap Analysis", "", 0)                                                                           \
    MENU(2, mnuRPower, "&Power Analysis", "", 0)                                                                       \
    MENU(2, mnuRRun, "&Run Analysis", "", 0)                                                                           \
    MENU(2, mnuRightAddLog, "&Add to Log Book", "", 0)                                                                 \
    MENU(1, mnuExplore, "&Open Containing Folder", "", 0)                                                              \
    MENU(1, mnuReloadSingle, "Reload File", "", 0)                                                                     \
    MENU(1, mnuRSendToGPS, "Send to &GPS...", "", 0)                                                                   \
    MENU(1, mnuPropertiesSingle, "Properties", "", 0)                                                                  \
    MENU(1, tmpsnakes, "Snakes", "", kMenuHidden)                                                                      \
    MENU(0, mnuMultiTrack, "MultiTrack", "", kMenuHidden)                                                              \
    MENU(1, mnuEnableMultiple, "Enable Selected", "", 0)                                                               \
    MENU(1, mnuDisableMultiple, "Disable Selected", "", 0)                                                             \
    MENU(1, mnuMergeFiles, "Merge Files and Save as...", "", 0)                                                        \
    MENU(1, mnuSaveMultiple, "Save All Selected Files", "", 0)                                                         \
    MENU(1, mnuRemoveMultiple, "Unload All Selected Files", "", 0)                                                     \
                                                                                                                       \
    /* The map's menus: a track, a waypoint, the segment tools, a photo, several objects. The */                       \
    /* first entry of each takes the clicked object's name when the menu opens. */                                     \
    MENU(0, mnuRight, "mnuRight", "", kMenuHidden)                                                                     \
    MENU(1, mnuName, "mnuName", "", 0)                                                                                 \
    SEPARATOR(1)                                                                                                       \
    MENU(1, mnuRight_Profile, "Profile (plus Playback)", "", 0)                                                        \
    MENU(1, mnuSpline, "Simplify/Split/Spline Track", "", 0)                                                           \
    MENU(1, mnuDeleteSeg, "Delete Track", "", 0)                                                                       \
    MENU(1, mnuArea, "Compute Area", "", 0)                                                                            \
    MENU(1, mnuHighlightInActive, "Highlight File in Active List", "", 0)                                              \
    MENU(1, mnuEditTrack, "Track Properties", "", 0)                                                                   \
    MENU(1, mnuLayer, "File Properties", "", 0)                                                                        \
    MENU(0, mnuRight2, "mnuRight2", "", kMenuHidden)                                                                   \
    MENU(1, mnuName2, "mnuName2", "", 0)                                                                               \
    SEPARATOR(1)                                                                                                       \
    MENU(1, mnuEditWp, "Edit Waypoint", "", 0)                                                                         \
    MENU(1, mnuDelWp, "Delete Waypoint", "", 0)                                                                        \
    MENU(1, mnuHighlightInActiveWP, "Highlight File in Active List", "", 0)                                            \
    MENU(1, mnuOpenPhoto, "Open Photo/URL", "", 0)                                                                     \
    MENU(1, mnuLayer2, "File Properties", "", 0)                                                                       \
    MENU(0, mnuRight3, "mnuRight3", "", kMenuHidden)                                                                   \
    MENU(1, mnuName3, "mnuName3", "", kMenuTitle)                                                                      \
    SEPARATOR(1)                                                                                                       \
    MENU(1, mnuReverse, "Reverse Last Segment", "", 0)                                                                 \
    MENU(1, mnuRemoveSeg, "R&emove Last Segment (E key)", "", 0)                                                       \
    MENU(1, mnuClearSeg, "Clear All Segments", "", 0)                                                                  \
    MENU(1, mnuSaveSegAs, "Save as...", "", 0)                                                                         \
    MENU(0, mnuPictureRightClick, "mnuPictureRightClick", "", kMenuHidden)                                             \
    MENU(1, mnuPicName, "mnuPicName", "", 0)                                                                           \
    MENU(0, mnuChoiceClick, "mnuChoiceClick", "", kMenuHidden)                                                         \
    MENU_ARRAY(1, mnuChoice, 10, 0)
