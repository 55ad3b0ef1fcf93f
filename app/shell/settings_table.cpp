#include "app/shell/setting_receivers.h"
#include "app/shell/settings_vars.h"

namespace mapwright {

int16_t GPSPort = 1;
int16_t GPSType = kDefaultReceiverKind;
int16_t GPSBaud = 2;
int16_t DatumIndex = 1;
std::string DefaultTrackDirectory = "";
std::string MapDataDirectory = "";
std::string DEMDirectory = "";
std::string MapQuestKey = "Hx4PqW8eLr2ZkT6mYc9NvB3aSd7GuJ5f";
std::string ProductWebSite = "https://www.mapwright.example";
std::string MapQuestSignupPage = "https://developer.mapquest.com/";
int16_t ZoomInKey = 33;
int16_t ZoomOutKey = 34;
int16_t SystemMemoryUsage = 15;
int16_t UseDXT1 = 1;
bool UseMSRMaps = false;
int16_t Icon = 13;
int16_t ShadeBy = 0;
bool UsePace = false;
double SpeedLimit = 80.4672;
double MinSpeed = 0.36;
bool WriteExif = false;
std::string GPSBabelPath = "/usr/bin/gpsbabel";
bool PlaceWaypoints = true;
int16_t ProfileType = 0;
int16_t ProfileXAxis = 0;
int16_t ProfileYAxis = 0;
double ZoomLimit = 0.36;
double ZoomAmount = 0.5;
int32_t ActiveTileSetsA = 66977792;
int32_t ActiveTileSetsA2 = 1023;
int32_t BatchTileSets = 4066538;
int32_t BatchTileSets2 = 0;
int32_t BatchWMS = 0;
bool BatchElevation = true;
int32_t ShowLayerBits = 11;
std::string LastPicDirectory = "";
std::string LastTimeOffset = "-7:00:00";
std::string WebMapAddress = "https://maps.google.com/";
int16_t ZoomSteps = 3;
double AlphaBlendValue = 0.5;
int32_t NewComboTileset1 = 2050;
int32_t NewComboTileset2 = 100;
double BrightnessPro = 1;
double ContrastPro = 1;
double Sharpness = 0;
int16_t AlphaBlendType = 0;
int16_t ReliefAlpha2 = 140;
int16_t ReliefDetail = 2;
float ReliefAngle = 5.497787143782133f;
int16_t ReliefStatic = 1;
int16_t ReliefExag = 1;
int16_t ContourElevTiles = 0;
int16_t ShadeElevTiles = 0;
double MinGenEle = 0;
double MaxGenEle = 2000;
int16_t BreakTrackSegs = 0;
int16_t ReverseMouseWheel = 0;
bool UseMyTopo16 = false;
bool ShowScale = true;
int16_t GridSetting = 0;
int16_t LLGridSetting = 0;
double GridWidth = 1.5;
int16_t GridAlpha = 180;
double ArrowSize = 0.6;
int32_t ArrowInterval = 170;
int16_t ArrowAlpha = 177;
int16_t KMZdraworder = 50;
int32_t KMZtileset = 1;
int32_t PositionHeight = 10080;
int32_t PositionWidth = 13650;
bool Maximized = false;
bool ActiveListMinimized = false;
bool ActiveListLeftMinimized = false;
int32_t ActiveListTop = 200;
double UTMPositionX = 718255;
double UTMPositionY = 1203159;
int16_t MapZone = 25;
int16_t CurrentTileSet = 21;
double MapZoom = 25000;
bool ShowTracks = true;
bool ShowTrackNames = true;
bool ShowPhotos = true;
bool ShadeTracks = true;
bool ShadeRelief = false;
bool ShowTiles = true;
bool UseUrban = false;
bool GMEnabled = false;
bool ShowWaypoints = true;
bool Downloading = true;
int32_t NudgeX = 0;
int32_t NudgeY = 0;
int32_t NudgeTileset = 1;
int32_t CNudgeX = 0;
int32_t CNudgeY = 0;
int32_t CNudgeTileset = 1;
int16_t NudgeActive = 0;
int32_t WaypointDisplayField = 0;
std::string WaypointFontName = "Arial";
int16_t WaypointFontSize = 12;
int32_t WaypointFontColor = 16777215;
bool WaypointFontBold = true;
bool WaypointFontItalic = false;
bool WaypointFontBackground = false;
bool WaypointFontShadow = true;
int32_t WaypointFontShadowColor = 0;
double WaypointIconSize = 1.5;
bool UseProxy = false;
bool UsePersistentHTTP = true;
std::string Proxy = "";
std::string ProxyName = "";
int32_t ProxyPort = 1080;
int32_t NumThreads = 15;
int32_t Timeout = 12;
int32_t NumberOfVertices = 100000;
float MinUnitSize = 10.0f;
float TextureRatio = 2.0f;
bool InvertMouse = true;
int16_t ForceDownload = 1;
int32_t Interpolation3d = 0;
float VerticalExaggeration = 2.0f;
int32_t DEMCacheSize = 25;
bool ShowBall = true;
bool ShowTrans = true;
bool ShowTracks3d = false;
bool ShowWaypoints3d = false;
std::string AthleteName = "Mapwright User";
float AthleteAge = 30.0f;
int16_t AthleteSex = 0;
float AthleteHeight = 1.903f;
float AthleteWeight = 99.0f;
int16_t ThresholdType = 0;
std::string ThresholdFile = "";
float ThresholdDist = 10.0f;
float ThresholdSlope = 0.0f;
double ThresholdTime = 2400;
int16_t ReductionStrength = 75;
int16_t ContractionStrength = 45;
int16_t ShowReduction = 1;
int16_t ShowConstruction = 1;
std::string NetworkLastFileName;
std::string PolyFile;
std::string OriginFile;
std::string PolyDir;
std::string NetworkFile;
int16_t NetworkDoAccuracy = 0;
int16_t PlaybackMethod = 0;
int16_t PlaybackFollow = 1;
int16_t PlaybackZoom = 1;
int16_t ToggleDate = 1;
int16_t ToggleFilename = 0;
int16_t ToggleSpeed = 1;
int16_t ToggleElev = 0;
int16_t ToggleGrade = 0;
int16_t ToggleHR = 1;
int16_t ToggleCad = 1;
int16_t TogglePower = 1;
int16_t ToggleDogDist = 0;
int16_t ToggleSkipStop = 0;
int32_t PlaybackSpeed = 32;
int32_t Colors[26] = {};

std::string RaceHomePage = "https://pathmark.mapwright.example/";
std::string RaceTrackingPage = "https://pathmark.mapwright.example/spot/?event=";
std::string MakerHomePage = "https://www.mapwright.example/";
std::string ReceiverUsbDriverPage = "https://www.garmin.com/en-US/software/";
std::string ProxyPass;
std::string LastDialogDir;
int16_t SavedCoordinateType = 1;
std::string LayerPaths[7];
std::string RecentSearches[7];
int16_t RecentSearchCount = 0;
std::string LocalAppDataDir;
std::string MyDocumentsDir;

const std::vector<SettingVariable>& settingVariables()
{
    static const std::vector<SettingVariable> table = {
        {"Settings", "GPSPort", SettingKind::Int, &GPSPort, 1, nullptr},
        {"Settings", "GPSType", SettingKind::Int, &GPSType, kDefaultReceiverKind, nullptr},
        {"Settings", "GPSBaud", SettingKind::Int, &GPSBaud, 2, nullptr},
        {"Settings", "CoordinateType", SettingKind::Int, &CoordinateType, 1, nullptr},
        {"Settings", "Datum", SettingKind::Int, &DatumIndex, 1, nullptr},
        {"Settings", "DefaultTrackDirectory", SettingKind::Text, &DefaultTrackDirectory, 0, "@docs"},
        {"Settings", "MapDataDirectory", SettingKind::Text, &MapDataDirectory, 0, "@docs"},
        {"Settings", "DEMDirectory", SettingKind::Text, &DEMDirectory, 0, "@docs"},
        {"Settings", "MapQuestKey", SettingKind::Text, &MapQuestKey, 0, "Hx4PqW8eLr2ZkT6mYc9NvB3aSd7GuJ5f"},
        {"Settings", "ProductWebSite", SettingKind::Text, &ProductWebSite, 0, "https://www.mapwright.example"},
        {"Settings", "MapQuestSignupPage", SettingKind::Text, &MapQuestSignupPage, 0,
            "https://developer.mapquest.com/"},
        {"Settings", "ZoomInKey", SettingKind::Int, &ZoomInKey, 33, nullptr},
        {"Settings", "ZoomOutKey", SettingKind::Int, &ZoomOutKey, 34, nullptr},
        {"Settings", "SystemMemoryUsage", SettingKind::Int, &SystemMemoryUsage, 15, nullptr},
        {"Settings", "UseDXT1", SettingKind::Int, &UseDXT1, 1, nullptr},
        {"Settings", "UseMSRMaps", SettingKind::Bool, &UseMSRMaps, 0, nullptr},
        {"Settings", "Icon", SettingKind::Int, &Icon, 13, nullptr},
        {"Settings", "ShadeBy", SettingKind::Int, &ShadeBy, 0, nullptr},
        {"Settings", "UsePace", SettingKind::Bool, &UsePace, 0, nullptr},
        {"Settings", "SpeedLimit", SettingKind::Double, &SpeedLimit, 80.4672, nullptr},
        {"Settings", "MinSpeed", SettingKind::Double, &MinSpeed, 0.36, nullptr},
        {"Settings", "WriteExif", SettingKind::Bool, &WriteExif, 0, nullptr},
        {"Settings", "GPSBabelPath", SettingKind::Text, &GPSBabelPath, 0, "/usr/bin/gpsbabel"},
        {"Settings", "PlaceWaypoints", SettingKind::Bool, &PlaceWaypoints, 1, nullptr},
        {"Settings", "ProfileType", SettingKind::Int, &ProfileType, 0, nullptr},
        {"Settings", "ZoomLimit", SettingKind::Double, &ZoomLimit, 0.36, nullptr},
        {"Settings", "ZoomAmount", SettingKind::Double, &ZoomAmount, 0.5, nullptr},
        {"Settings", "ActiveTileSetsA", SettingKind::Long, &ActiveTileSetsA, 66977792, nullptr},
        {"Settings", "ActiveTileSetsA2", SettingKind::Long, &ActiveTileSetsA2, 1023, nullptr},
        {"Settings", "BatchTileSets", SettingKind::Long, &BatchTileSets, 4066538, nullptr},
        {"Settings", "BatchTileSets2", SettingKind::Long, &BatchTileSets2, 0, nullptr},
        {"Settings", "BatchWMS", SettingKind::Long, &BatchWMS, 0, nullptr},
        {"Settings", "BatchElevation", SettingKind::Bool, &BatchElevation, 1, nullptr},
        {"Settings", "ShowLayerBits", SettingKind::Long, &ShowLayerBits, 11, nullptr},
        {"Settings", "Last Pic Directory", SettingKind::Text, &LastPicDirectory, 0, "@pics"},
        {"Settings", "Last Time Offset", SettingKind::Text, &LastTimeOffset, 0, "-7:00:00"},
        {"Settings", "WebMapAddress", SettingKind::Text, &WebMapAddress, 0, "https://maps.google.com/"},
        {"Settings", "ZoomSteps", SettingKind::Int, &ZoomSteps, 3, nullptr},
        {"Settings", "AlphaBlendValue", SettingKind::Double, &AlphaBlendValue, 0.5, nullptr},
        {"Settings", "NewComboTileset1", SettingKind::Long, &NewComboTileset1, 2050, nullptr},
        {"Settings", "NewComboTileset2", SettingKind::Long, &NewComboTileset2, 100, nullptr},
        {"Settings", "BrightnessPro", SettingKind::Double, &BrightnessPro, 1, nullptr},
        {"Settings", "ContrastPro", SettingKind::Double, &ContrastPro, 1, nullptr},
        {"Settings", "Sharpness", SettingKind::Double, &Sharpness, 0, nullptr},
        {"Settings", "AlphaBlendType", SettingKind::Int, &AlphaBlendType, 0, nullptr},
        {"Settings", "ReliefAlpha2", SettingKind::Int, &ReliefAlpha2, 140, nullptr},
        {"Settings", "ReliefDetail", SettingKind::Int, &ReliefDetail, 2, nullptr},
        {"Settings", "ReliefAngle", SettingKind::Single, &ReliefAngle, 5.497787143782133, nullptr},
        {"Settings", "ReliefStatic", SettingKind::Int, &ReliefStatic, 1, nullptr},
        {"Settings", "ReliefExag", SettingKind::Int, &ReliefExag, 1, nullptr},
        {"Settings", "ContourElevTiles", SettingKind::Int, &ContourElevTiles, 0, nullptr},
        {"Settings", "ShadeElevTiles", SettingKind::Int, &ShadeElevTiles, 0, nullptr},
        {"Settings", "MinGenEle", SettingKind::Double, &MinGenEle, 0, nullptr},
        {"Settings", "MaxGenEle", SettingKind::Double, &MaxGenEle, 2000, nullptr},
        {"Settings", "BreakTrackSegs", SettingKind::Int, &BreakTrackSegs, 0, nullptr},
        {"Settings", "ReverseMouseWheel", SettingKind::Int, &ReverseMouseWheel, 0, nullptr},
        {"Settings", "UseMyTopo16", SettingKind::Bool, &UseMyTopo16, 0, nullptr},
        {"Settings", "Units", SettingKind::Int, &Units, 0, nullptr},
        {"Settings", "Show Scale", SettingKind::Bool, &ShowScale, 1, nullptr},
        {"Settings", "Grid Setting", SettingKind::Int, &GridSetting, 0, nullptr},
        {"Settings", "LL Grid Setting", SettingKind::Int, &LLGridSetting, 0, nullptr},
        {"Settings", "Grid Width", SettingKind::Double, &GridWidth, 1.5, nullptr},
        {"Settings", "Grid Alpha", SettingKind::Int, &GridAlpha, 180, nullptr},
        {"Settings", "Arrow Size", SettingKind::Double, &ArrowSize, 0.6, nullptr},
        {"Settings", "Arrow Interval", SettingKind::Long, &ArrowInterval, 170, nullptr},
        {"Settings", "Arrow Alpha", SettingKind::Int, &ArrowAlpha, 177, nullptr},
        {"Settings", "KMZdraworder", SettingKind::Int, &KMZdraworder, 50, nullptr},
        {"Settings", "KMZtileset", SettingKind::Long, &KMZtileset, 1, nullptr},
        {"Position", "Height", SettingKind::Long, &PositionHeight, 10080, nullptr},
        {"Position", "Width", SettingKind::Long, &PositionWidth, 13650, nullptr},
        {"Position", "Maximized", SettingKind::Bool, &Maximized, 0, nullptr},
        {"Position", "ActiveListMinimized", SettingKind::Bool, &ActiveListMinimized, 0, nullptr},
        {"Position", "ActiveListLeftMinimized", SettingKind::Bool, &ActiveListLeftMinimized, 0, nullptr},
        {"Position", "ActiveListTop", SettingKind::Long, &ActiveListTop, 200, nullptr},
        {"Map State", "UTM Position X", SettingKind::Double, &UTMPositionX, 718255, nullptr},
        {"Map State", "UTM Position Y", SettingKind::Double, &UTMPositionY, 1203159, nullptr},
        {"Map State", "Zone", SettingKind::Int, &MapZone, 25, nullptr},
        {"Map State", "TileSet", SettingKind::Int, &CurrentTileSet, 21, nullptr},
        {"Map State", "Zoom", SettingKind::Double, &MapZoom, 25000, nullptr},
        {"Map State", "ShowTracks", SettingKind::Bool, &ShowTracks, 1, nullptr},
        {"Map State", "ShowTrackNames", SettingKind::Bool, &ShowTrackNames, 1, nullptr},
        {"Map State", "ShowPhotos", SettingKind::Bool, &ShowPhotos, 1, nullptr},
        {"Map State", "ShadeTracks", SettingKind::Bool, &ShadeTracks, 1, nullptr},
        {"Map State", "ShadeRelief", SettingKind::Bool, &ShadeRelief, 0, nullptr},
        {"Map State", "ShowTiles", SettingKind::Bool, &ShowTiles, 1, nullptr},
        {"Map State", "UseUrban", SettingKind::Bool, &UseUrban, 0, nullptr},
        {"Map State", "GMEnabled", SettingKind::Bool, &GMEnabled, 0, nullptr},
        {"Map State", "ShowWaypoints", SettingKind::Bool, &ShowWaypoints, 1, nullptr},
        {"Map State", "Downloading", SettingKind::Bool, &Downloading, 1, nullptr},
        {"Nudge", "NudgeX", SettingKind::Long, &NudgeX, 0, nullptr},
        {"Nudge", "NudgeY", SettingKind::Long, &NudgeY, 0, nullptr},
        {"Nudge", "NudgeTileset", SettingKind::Long, &NudgeTileset, 1, nullptr},
        {"Nudge", "CNudgeX", SettingKind::Long, &CNudgeX, 0, nullptr},
        {"Nudge", "CNudgeY", SettingKind::Long, &CNudgeY, 0, nullptr},
        {"Nudge", "CNudgeTileset", SettingKind::Long, &CNudgeTileset, 1, nullptr},
        {"Nudge", "NudgeActive", SettingKind::Int, &NudgeActive, 0, nullptr},
        {"Fonts", "Waypoint Display Field", SettingKind::Long, &WaypointDisplayField, 0, nullptr},
        {"Fonts", "Waypoint FontName", SettingKind::Text, &WaypointFontName, 0, "Arial"},
        {"Fonts", "Waypoint FontSize", SettingKind::Int, &WaypointFontSize, 12, nullptr},
        {"Fonts", "Waypoint FontColor", SettingKind::Long, &WaypointFontColor, 16777215, nullptr},
        {"Fonts", "Waypoint FontBold", SettingKind::Bool, &WaypointFontBold, 1, nullptr},
        {"Fonts", "Waypoint FontItalic", SettingKind::Bool, &WaypointFontItalic, 0, nullptr},
        {"Fonts", "Waypoint FontBackground", SettingKind::Bool, &WaypointFontBackground, 0, nullptr},
        {"Fonts", "Waypoint FontShadow", SettingKind::Bool, &WaypointFontShadow, 1, nullptr},
        {"Fonts", "Waypoint FontShadowColor", SettingKind::Long, &WaypointFontShadowColor, 0, nullptr},
        {"Fonts", "Waypoint IconSize", SettingKind::Double, &WaypointIconSize, 1.5, nullptr},
        {"Network", "UseProxy", SettingKind::Bool, &UseProxy, 0, nullptr},
        {"Network", "UsePersistentHTTP", SettingKind::Bool, &UsePersistentHTTP, 1, nullptr},
        {"Network", "Proxy", SettingKind::Text, &Proxy, 0, ""},
        {"Network", "ProxyName", SettingKind::Text, &ProxyName, 0, ""},
        {"Network", "Proxy Port", SettingKind::Long, &ProxyPort, 1080, nullptr},
        {"Network", "NumThreads", SettingKind::Long, &NumThreads, 15, nullptr},
        {"Network", "Timeout", SettingKind::Long, &Timeout, 12, nullptr},
        {"3d", "Number of Vertices", SettingKind::Long, &NumberOfVertices, 100000, nullptr},
        {"3d", "Min Unit Size", SettingKind::Single, &MinUnitSize, 10, nullptr},
        {"3d", "Texture Ratio", SettingKind::Single, &TextureRatio, 2, nullptr},
        {"3d", "Invert Mouse", SettingKind::Bool, &InvertMouse, 1, nullptr},
        {"3d", "Force Download", SettingKind::Int, &ForceDownload, 1, nullptr},
        {"3d", "Interpolation", SettingKind::Long, &Interpolation3d, 0, nullptr},
        {"3d", "Vertical Exaggeration", SettingKind::Single, &VerticalExaggeration, 2, nullptr},
        {"3d", "DEM Cache Size", SettingKind::Long, &DEMCacheSize, 25, nullptr},
        {"3d", "Show Ball", SettingKind::Bool, &ShowBall, 1, nullptr},
        {"3d", "Show Trans", SettingKind::Bool, &ShowTrans, 1, nullptr},
        {"3d", "Show Tracks", SettingKind::Bool, &ShowTracks3d, 0, nullptr},
        {"3d", "Show Waypoints", SettingKind::Bool, &ShowWaypoints3d, 0, nullptr},
        {"Athlete", "Name", SettingKind::Text, &AthleteName, 0, "Mapwright User"},
        {"Athlete", "Age", SettingKind::Single, &AthleteAge, 30, nullptr},
        {"Athlete", "Sex", SettingKind::Int, &AthleteSex, 0, nullptr},
        {"Athlete", "Height", SettingKind::Single, &AthleteHeight, 1.903, nullptr},
        {"Athlete", "Weight", SettingKind::Single, &AthleteWeight, 99, nullptr},
        {"Athlete", "ThresholdType", SettingKind::Int, &ThresholdType, 0, nullptr},
        {"Athlete", "ThresholdFile", SettingKind::Text, &ThresholdFile, 0, ""},
        {"Athlete", "ThresholdDist", SettingKind::Single, &ThresholdDist, 10, nullptr},
        {"Athlete", "ThresholdSlope", SettingKind::Single, &ThresholdSlope, 0, nullptr},
        {"Athlete", "ThresholdTime", SettingKind::Double, &ThresholdTime, 2400, nullptr},
        {"Networks", "Reduction Strength", SettingKind::Int, &ReductionStrength, 75, nullptr},
        {"Networks", "Contraction Strength", SettingKind::Int, &ContractionStrength, 45, nullptr},
        {"Networks", "Show Reduction", SettingKind::Int, &ShowReduction, 1, nullptr},
        {"Networks", "Show Construction", SettingKind::Int, &ShowConstruction, 1, nullptr},
        {"Networks", "NetworkLastFileName", SettingKind::Text, &NetworkLastFileName, 0, ""},
        {"PolyTest", "PolyFile", SettingKind::Text, &PolyFile, 0, ""},
        {"PolyTest", "OriginFile", SettingKind::Text, &OriginFile, 0, ""},
        {"PolyTest", "PolyDir", SettingKind::Text, &PolyDir, 0, ""},
        {"PolyTest", "NetworkFile", SettingKind::Text, &NetworkFile, 0, ""},
        {"PolyTest", "NetworkDoAccuracy", SettingKind::Int, &NetworkDoAccuracy, 0, nullptr},
        {"MultiPlayback", "Method", SettingKind::Int, &PlaybackMethod, 0, nullptr},
        {"MultiPlayback", "Follow", SettingKind::Int, &PlaybackFollow, 1, nullptr},
        {"MultiPlayback", "Zoom", SettingKind::Int, &PlaybackZoom, 1, nullptr},
        {"MultiPlayback", "ToggleDate", SettingKind::Int, &ToggleDate, 1, nullptr},
        {"MultiPlayback", "ToggleFilename", SettingKind::Int, &ToggleFilename, 0, nullptr},
        {"MultiPlayback", "ToggleSpeed", SettingKind::Int, &ToggleSpeed, 1, nullptr},
        {"MultiPlayback", "ToggleElev", SettingKind::Int, &ToggleElev, 0, nullptr},
        {"MultiPlayback", "ToggleGrade", SettingKind::Int, &ToggleGrade, 0, nullptr},
        {"MultiPlayback", "ToggleHR", SettingKind::Int, &ToggleHR, 1, nullptr},
        {"MultiPlayback", "ToggleCad", SettingKind::Int, &ToggleCad, 1, nullptr},
        {"MultiPlayback", "TogglePower", SettingKind::Int, &TogglePower, 1, nullptr},
        {"MultiPlayback", "ToggleDogDist", SettingKind::Int, &ToggleDogDist, 0, nullptr},
        {"MultiPlayback", "ToggleSkipStop", SettingKind::Int, &ToggleSkipStop, 0, nullptr},
        {"MultiPlayback", "Speed", SettingKind::Long, &PlaybackSpeed, 32, nullptr},
        {"Web", "RaceHomePage", SettingKind::Text, &RaceHomePage, 0, "https://pathmark.mapwright.example/"},
        {"Web", "RaceTrackingPage", SettingKind::Text, &RaceTrackingPage, 0,
            "https://pathmark.mapwright.example/spot/?event="},
        {"Web", "MakerHomePage", SettingKind::Text, &MakerHomePage, 0, "https://www.mapwright.example/"},
        {"Web", "ReceiverUsbDriverPage", SettingKind::Text, &ReceiverUsbDriverPage, 0,
            "https://www.garmin.com/en-US/software/"},
    };
    return table;
}

} // namespace mapwright
