// Every setting, one line each: its type, its variable, the section and key of the settings file
// it is kept under, its default and what it may hold (setting_check.h). From this one line come
// the variable with its start value (settings_table.cpp), its declaration for every window
// (settings_vars.h), its reading, where a value it may not hold gives way or is clamped, its
// writing (settings_io.cpp) and the range the window that edits it refuses others with
// (DeclaredRange). A setting with no section lives for the run only.
//
// A list, not a header of its own: the file that includes it first defines
//   MW_SETTING(type, variable, section, key, default, check)
// and, for the settings whose variables the text room keeps (it reads them to write numbers and
// coordinates, and its default lies beside them there),
//   MW_TEXT_ROOM_SETTING(type, variable, section, key, default, check)
//
// Rows are in the order the settings file lists them within each section.

// [Settings]
// The serial port of a receiver, the device it stood for when the user chose it (setting_ports.h;
// empty in a file written before devices were kept), and its kind (receiver_kinds.h).
MW_SETTING(int16_t, GPSPort, "Settings", "GPSPort", 1, within(1, 32))
MW_SETTING(std::string, GPSPortDevice, "Settings", "GPSPortDevice", "", kUnchecked)
MW_SETTING(int16_t, GPSType, "Settings", "GPSType", kDefaultReceiverKind, within(0, kLastReceiverKind))
MW_SETTING(int16_t, GPSBaud, "Settings", "GPSBaud", 2, kUnchecked)
MW_TEXT_ROOM_SETTING(int16_t, CoordinateType, "Settings", "CoordinateType", kDefaultCoordinateType, within(0, 4))
MW_SETTING(int16_t, DatumIndex, "Settings", "Datum", 1, within(1, 14))
MW_SETTING(std::string, DefaultTrackDirectory, "Settings", "DefaultTrackDirectory", kInDataFolder, kUnchecked)
MW_SETTING(std::string, MapDataDirectory, "Settings", "MapDataDirectory", kInDataFolder, kUnchecked)
MW_SETTING(std::string, DEMDirectory, "Settings", "DEMDirectory", kInDataFolder, kUnchecked)
MW_SETTING(std::string, MapQuestKey, "Settings", "MapQuestKey", "Hx4PqW8eLr2ZkT6mYc9NvB3aSd7GuJ5f", kUnchecked)
// The product's web site (scheme and host; its pages such as the manual lie under it) and the
// map service's page where a user signs up for a key of their own.
MW_SETTING(std::string, ProductWebSite, "Settings", "ProductWebSite", "https://www.mapwright.example", kUnchecked)
MW_SETTING(
    std::string, MapQuestSignupPage, "Settings", "MapQuestSignupPage", "https://developer.mapquest.com/", kUnchecked)
MW_SETTING(int16_t, ZoomInKey, "Settings", "ZoomInKey", 33, kUnchecked)
MW_SETTING(int16_t, ZoomOutKey, "Settings", "ZoomOutKey", 34, kUnchecked)
MW_SETTING(int16_t, SystemMemoryUsage, "Settings", "SystemMemoryUsage", 15, within(1, 90))
MW_SETTING(int16_t, UseDXT1, "Settings", "UseDXT1", 1, kUnchecked)
MW_SETTING(bool, UseMSRMaps, "Settings", "UseMSRMaps", false, kUnchecked)
MW_SETTING(int16_t, Icon, "Settings", "Icon", 13, kUnchecked)
MW_SETTING(int16_t, ShadeBy, "Settings", "ShadeBy", 0, kUnchecked)
MW_SETTING(bool, UsePace, "Settings", "UsePace", false, kUnchecked)
MW_SETTING(double, SpeedLimit, "Settings", "SpeedLimit", 80.4672, kUnchecked)
MW_SETTING(double, MinSpeed, "Settings", "MinSpeed", 0.36, kUnchecked)
MW_SETTING(bool, WriteExif, "Settings", "WriteExif", false, kUnchecked)
MW_SETTING(std::string, GPSBabelPath, "Settings", "GPSBabelPath", "/usr/bin/gpsbabel", kUnchecked)
MW_SETTING(bool, PlaceWaypoints, "Settings", "PlaceWaypoints", true, kUnchecked)
MW_SETTING(int16_t, ProfileType, "Settings", "ProfileType", 0, within(0, 4))
// The profile chart's axes (0 distance, 1 time; 0 elevation to 7 temperature): 0 at every start.
MW_SETTING(int16_t, ProfileXAxis, nullptr, nullptr, 0, within(0, 1))
MW_SETTING(int16_t, ProfileYAxis, nullptr, nullptr, 0, within(0, 7))
MW_SETTING(double, ZoomLimit, "Settings", "ZoomLimit", 0.36, within(0, 1))
MW_SETTING(double, ZoomAmount, "Settings", "ZoomAmount", 0.5, within(0.1, 2))
MW_SETTING(int32_t, ActiveTileSetsA, "Settings", "ActiveTileSetsA", 66977792, above(0))
MW_SETTING(int32_t, ActiveTileSetsA2, "Settings", "ActiveTileSetsA2", 1023, kUnchecked)
MW_SETTING(int32_t, BatchTileSets, "Settings", "BatchTileSets", 4066538, kUnchecked)
MW_SETTING(int32_t, BatchTileSets2, "Settings", "BatchTileSets2", 0, kUnchecked)
MW_SETTING(int32_t, BatchWMS, "Settings", "BatchWMS", 0, kUnchecked)
MW_SETTING(bool, BatchElevation, "Settings", "BatchElevation", true, kUnchecked)
MW_SETTING(int32_t, ShowLayerBits, "Settings", "ShowLayerBits", 11, kUnchecked)
MW_SETTING(std::string, LastPicDirectory, "Settings", "Last Pic Directory", kInPicturesFolder, kUnchecked)
MW_SETTING(std::string, LastTimeOffset, "Settings", "Last Time Offset", "-7:00:00", kUnchecked)
// The web map window's start page (http or https).
MW_SETTING(std::string, WebMapAddress, "Settings", "WebMapAddress", "https://maps.google.com/", kUnchecked)
MW_SETTING(int16_t, ZoomSteps, "Settings", "ZoomSteps", 3, kUnchecked)
MW_SETTING(double, AlphaBlendValue, "Settings", "AlphaBlendValue", 0.5, clampedTo(0, 1).orElse(0))
MW_SETTING(int32_t, NewComboTileset1, "Settings", "NewComboTileset1", 2050, kRoundedFromReal)
MW_SETTING(int32_t, NewComboTileset2, "Settings", "NewComboTileset2", 100, kRoundedFromReal)
MW_SETTING(double, BrightnessPro, "Settings", "BrightnessPro", 1, kUnchecked)
MW_SETTING(double, ContrastPro, "Settings", "ContrastPro", 1, kUnchecked)
MW_SETTING(double, Sharpness, "Settings", "Sharpness", 0, kUnchecked)
MW_SETTING(int16_t, AlphaBlendType, "Settings", "AlphaBlendType", 0, kUnchecked)
MW_SETTING(int16_t, ReliefAlpha2, "Settings", "ReliefAlpha2", 140, kUnchecked)
MW_SETTING(int16_t, ReliefDetail, "Settings", "ReliefDetail", 2, kUnchecked)
MW_SETTING(float, ReliefAngle, "Settings", "ReliefAngle", 5.497787143782133, kUnchecked)
MW_SETTING(int16_t, ReliefStatic, "Settings", "ReliefStatic", 1, kUnchecked)
MW_SETTING(int16_t, ReliefExag, "Settings", "ReliefExag", 1, kUnchecked)
MW_SETTING(int16_t, ContourElevTiles, "Settings", "ContourElevTiles", 0, kUnchecked)
MW_SETTING(int16_t, ShadeElevTiles, "Settings", "ShadeElevTiles", 0, kUnchecked)
// The relief colour ramp's ends in metres.
MW_SETTING(double, MinGenEle, "Settings", "MinGenEle", 0, kEarthElevations)
MW_SETTING(double, MaxGenEle, "Settings", "MaxGenEle", 2000, kEarthElevations)
MW_SETTING(int16_t, BreakTrackSegs, "Settings", "BreakTrackSegs", 0, clampedTo(0, 1))
MW_SETTING(int16_t, ReverseMouseWheel, "Settings", "ReverseMouseWheel", 0, clampedTo(0, 1))
MW_SETTING(bool, UseMyTopo16, "Settings", "UseMyTopo16", false, kUnchecked)
MW_TEXT_ROOM_SETTING(int16_t, Units, "Settings", "Units", kDefaultUnits, within(0, 2))
MW_SETTING(bool, ShowScale, "Settings", "Show Scale", true, kUnchecked)
MW_SETTING(int16_t, GridSetting, "Settings", "Grid Setting", 0, kRoundedFromReal)
MW_SETTING(int16_t, LLGridSetting, "Settings", "LL Grid Setting", 0, kRoundedFromReal)
MW_SETTING(double, GridWidth, "Settings", "Grid Width", 1.5, kUnchecked)
MW_SETTING(int16_t, GridAlpha, "Settings", "Grid Alpha", 180, kUnchecked)
MW_SETTING(double, ArrowSize, "Settings", "Arrow Size", 0.6, kUnchecked)
MW_SETTING(int32_t, ArrowInterval, "Settings", "Arrow Interval", 170, kRoundedFromReal)
MW_SETTING(int16_t, ArrowAlpha, "Settings", "Arrow Alpha", 177, kUnchecked)
MW_SETTING(int16_t, KMZdraworder, "Settings", "KMZdraworder", 50, kUnchecked)
MW_SETTING(int32_t, KMZtileset, "Settings", "KMZtileset", 1, kUnchecked)

// [Position]
MW_SETTING(int32_t, PositionHeight, "Position", "Height", 10080, atLeast(6000))
MW_SETTING(int32_t, PositionWidth, "Position", "Width", 13650, atLeast(6000))
MW_SETTING(bool, Maximized, "Position", "Maximized", false, kUnchecked)
MW_SETTING(bool, ActiveListMinimized, "Position", "ActiveListMinimized", false, kUnchecked)
MW_SETTING(bool, ActiveListLeftMinimized, "Position", "ActiveListLeftMinimized", false, kUnchecked)
MW_SETTING(int32_t, ActiveListTop, "Position", "ActiveListTop", 200, kUnchecked)

// [Map State]
MW_SETTING(double, UTMPositionX, "Map State", "UTM Position X", 718255, above(-1e9))
MW_SETTING(double, UTMPositionY, "Map State", "UTM Position Y", 1203159, above(-1e9))
MW_SETTING(int16_t, MapZone, "Map State", "Zone", 25, within(1, 60))
MW_SETTING(int16_t, CurrentTileSet, "Map State", "TileSet", 21, within(0, 3999))
MW_SETTING(double, MapZoom, "Map State", "Zoom", 25000, finiteAbove(0))
MW_SETTING(bool, ShowTracks, "Map State", "ShowTracks", true, kUnchecked)
MW_SETTING(bool, ShowTrackNames, "Map State", "ShowTrackNames", true, kUnchecked)
MW_SETTING(bool, ShowPhotos, "Map State", "ShowPhotos", true, kUnchecked)
MW_SETTING(bool, ShadeTracks, "Map State", "ShadeTracks", true, kUnchecked)
MW_SETTING(bool, ShadeRelief, "Map State", "ShadeRelief", false, kUnchecked)
MW_SETTING(bool, ShowTiles, "Map State", "ShowTiles", true, kUnchecked)
MW_SETTING(bool, UseUrban, "Map State", "UseUrban", false, kUnchecked)
MW_SETTING(bool, GMEnabled, "Map State", "GMEnabled", false, kUnchecked)
MW_SETTING(bool, ShowWaypoints, "Map State", "ShowWaypoints", true, kUnchecked)
MW_SETTING(bool, Downloading, "Map State", "Downloading", true, kUnchecked)

// [Nudge]
MW_SETTING(int32_t, NudgeX, "Nudge", "NudgeX", 0, kTileOffsets)
MW_SETTING(int32_t, NudgeY, "Nudge", "NudgeY", 0, kTileOffsets)
MW_SETTING(int32_t, NudgeTileset, "Nudge", "NudgeTileset", 1, kUnchecked)
MW_SETTING(int32_t, CNudgeX, "Nudge", "CNudgeX", 0, kTileOffsets)
MW_SETTING(int32_t, CNudgeY, "Nudge", "CNudgeY", 0, kTileOffsets)
MW_SETTING(int32_t, CNudgeTileset, "Nudge", "CNudgeTileset", 1, kUnchecked)
MW_SETTING(int16_t, NudgeActive, "Nudge", "NudgeActive", 0, kUnchecked)

// [Fonts]
MW_SETTING(int32_t, WaypointDisplayField, "Fonts", "Waypoint Display Field", 0, kUnchecked)
MW_SETTING(std::string, WaypointFontName, "Fonts", "Waypoint FontName", "Arial", kUnchecked)
MW_SETTING(int16_t, WaypointFontSize, "Fonts", "Waypoint FontSize", 12, kUnchecked)
MW_SETTING(int32_t, WaypointFontColor, "Fonts", "Waypoint FontColor", 16777215, kUnchecked)
MW_SETTING(bool, WaypointFontBold, "Fonts", "Waypoint FontBold", true, kUnchecked)
MW_SETTING(bool, WaypointFontItalic, "Fonts", "Waypoint FontItalic", false, kUnchecked)
MW_SETTING(bool, WaypointFontBackground, "Fonts", "Waypoint FontBackground", false, kUnchecked)
MW_SETTING(bool, WaypointFontShadow, "Fonts", "Waypoint FontShadow", true, kUnchecked)
MW_SETTING(int32_t, WaypointFontShadowColor, "Fonts", "Waypoint FontShadowColor", 0, kUnchecked)
MW_SETTING(double, WaypointIconSize, "Fonts", "Waypoint IconSize", 1.5, kUnchecked)

// [Network]
MW_SETTING(bool, UseProxy, "Network", "UseProxy", false, kUnchecked)
MW_SETTING(bool, UsePersistentHTTP, "Network", "UsePersistentHTTP", true, kUnchecked)
MW_SETTING(std::string, Proxy, "Network", "Proxy", "", kUnchecked)
MW_SETTING(std::string, ProxyName, "Network", "ProxyName", "", kUnchecked)
// A TCP port; any other number gives way to the usual proxy port.
MW_SETTING(int32_t, ProxyPort, "Network", "Proxy Port", 1080, within(1, 65535))
MW_SETTING(int32_t, NumThreads, "Network", "NumThreads", 15, clampedTo(1, 50))
MW_SETTING(int32_t, Timeout, "Network", "Timeout", 12, clampedTo(5, 30))

// [3d]
MW_SETTING(int32_t, NumberOfVertices, "3d", "Number of Vertices", 100000, within(5000, 500000).orElse(40000))
MW_SETTING(float, MinUnitSize, "3d", "Min Unit Size", 10, within(0.05, 30).orElse(4))
MW_SETTING(float, TextureRatio, "3d", "Texture Ratio", 2, within(0.05, 30).orElse(1))
MW_SETTING(bool, InvertMouse, "3d", "Invert Mouse", true, kUnchecked)
MW_SETTING(int16_t, ForceDownload, "3d", "Force Download", 1, atMost(1))
MW_SETTING(int32_t, Interpolation3d, "3d", "Interpolation", 0, within(0, 3))
MW_SETTING(float, VerticalExaggeration, "3d", "Vertical Exaggeration", 2, within(0, 8))
MW_SETTING(int32_t, DEMCacheSize, "3d", "DEM Cache Size", 25, within(5, 200).orElse(5))
MW_SETTING(bool, ShowBall, "3d", "Show Ball", true, kUnchecked)
MW_SETTING(bool, ShowTrans, "3d", "Show Trans", true, kUnchecked)
MW_SETTING(bool, ShowTracks3d, "3d", "Show Tracks", false, kUnchecked)
MW_SETTING(bool, ShowWaypoints3d, "3d", "Show Waypoints", false, kUnchecked)

// [Athlete]
MW_SETTING(std::string, AthleteName, "Athlete", "Name", "Mapwright User", kUnchecked)
// A runner's figures (years, metres, kilograms), and a threshold test of one run shorter than a
// day (kilometres, rise over run, seconds) on the slopes the Run Analysis window names.
MW_SETTING(float, AthleteAge, "Athlete", "Age", 30, clampedTo(1, 120))
MW_SETTING(int16_t, AthleteSex, "Athlete", "Sex", 0, kUnchecked)
MW_SETTING(float, AthleteHeight, "Athlete", "Height", 1.903, clampedTo(0.5, 3))
MW_SETTING(float, AthleteWeight, "Athlete", "Weight", 99, clampedTo(20, 300))
MW_SETTING(int16_t, ThresholdType, "Athlete", "ThresholdType", 0, kUnchecked)
MW_SETTING(std::string, ThresholdFile, "Athlete", "ThresholdFile", "", kUnchecked)
MW_SETTING(float, ThresholdDist, "Athlete", "ThresholdDist", 10, clampedTo(0.1, 200))
MW_SETTING(float, ThresholdSlope, "Athlete", "ThresholdSlope", 0, clampedTo(0, 0.5))
MW_SETTING(double, ThresholdTime, "Athlete", "ThresholdTime", 2400, clampedTo(1, 86400 - 1))

// [Networks]
MW_SETTING(int16_t, ReductionStrength, "Networks", "Reduction Strength", 75, kUnchecked)
MW_SETTING(int16_t, ContractionStrength, "Networks", "Contraction Strength", 45, kUnchecked)
MW_SETTING(int16_t, ShowReduction, "Networks", "Show Reduction", 1, kUnchecked)
MW_SETTING(int16_t, ShowConstruction, "Networks", "Show Construction", 1, kUnchecked)
MW_SETTING(std::string, NetworkLastFileName, "Networks", "NetworkLastFileName", "", kUnchecked)

// [PolyTest]
MW_SETTING(std::string, PolyFile, "PolyTest", "PolyFile", "", kUnchecked)
MW_SETTING(std::string, OriginFile, "PolyTest", "OriginFile", "", kUnchecked)
MW_SETTING(std::string, PolyDir, "PolyTest", "PolyDir", "", kUnchecked)
MW_SETTING(std::string, NetworkFile, "PolyTest", "NetworkFile", "", kUnchecked)
MW_SETTING(int16_t, NetworkDoAccuracy, "PolyTest", "NetworkDoAccuracy", 0, kUnchecked)

// [MultiPlayback]
MW_SETTING(int16_t, PlaybackMethod, "MultiPlayback", "Method", 0, kUnchecked)
MW_SETTING(int16_t, PlaybackFollow, "MultiPlayback", "Follow", 1, kUnchecked)
MW_SETTING(int16_t, PlaybackZoom, "MultiPlayback", "Zoom", 1, kUnchecked)
MW_SETTING(int16_t, ToggleDate, "MultiPlayback", "ToggleDate", 1, kUnchecked)
MW_SETTING(int16_t, ToggleFilename, "MultiPlayback", "ToggleFilename", 0, kUnchecked)
MW_SETTING(int16_t, ToggleSpeed, "MultiPlayback", "ToggleSpeed", 1, kUnchecked)
MW_SETTING(int16_t, ToggleElev, "MultiPlayback", "ToggleElev", 0, kUnchecked)
MW_SETTING(int16_t, ToggleGrade, "MultiPlayback", "ToggleGrade", 0, kUnchecked)
MW_SETTING(int16_t, ToggleHR, "MultiPlayback", "ToggleHR", 1, kUnchecked)
MW_SETTING(int16_t, ToggleCad, "MultiPlayback", "ToggleCad", 1, kUnchecked)
MW_SETTING(int16_t, TogglePower, "MultiPlayback", "TogglePower", 1, kUnchecked)
MW_SETTING(int16_t, ToggleDogDist, "MultiPlayback", "ToggleDogDist", 0, kUnchecked)
MW_SETTING(int16_t, ToggleSkipStop, "MultiPlayback", "ToggleSkipStop", 0, kUnchecked)
MW_SETTING(int32_t, PlaybackSpeed, "MultiPlayback", "Speed", 32, kUnchecked)

// [Web]
// Web pages the windows open: the race-tracking service's home and tracking pages (the event
// prefix is appended), the maker's home page, the receiver maker's USB driver page.
MW_SETTING(std::string, RaceHomePage, "Web", "RaceHomePage", "https://pathmark.mapwright.example/", kUnchecked)
MW_SETTING(std::string, RaceTrackingPage, "Web", "RaceTrackingPage",
    "https://pathmark.mapwright.example/spot/?event=", kUnchecked)
MW_SETTING(std::string, MakerHomePage, "Web", "MakerHomePage", "https://www.mapwright.example/", kUnchecked)
MW_SETTING(std::string, ReceiverUsbDriverPage, "Web", "ReceiverUsbDriverPage", "https://www.garmin.com/en-US/software/",
    kUnchecked)
