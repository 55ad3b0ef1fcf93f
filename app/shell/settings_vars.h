#pragma once
// Every setting of the program as a variable of its own, with the section, key and default it is
// read with and written back under. GetSettings fills them once at start-up; the windows read and
// change the variables; ValidateSettings keeps them in range; SaveSettings writes them back.
#include <cstdint>
#include <string>
#include <vector>

#include "app/text/text_style.h"

namespace mapwright {
class CSetting;
struct ShownFileList;

extern int16_t GPSPort;
extern int16_t GPSType;
extern int16_t GPSBaud;
extern int16_t DatumIndex;
extern std::string DefaultTrackDirectory;
extern std::string MapDataDirectory;
extern std::string DEMDirectory;
extern std::string MapQuestKey;
// The product's web site (scheme and host; its pages such as the manual lie under it) and the
// map service's page where a user signs up for a key of their own.
extern std::string ProductWebSite;
extern std::string MapQuestSignupPage;
extern int16_t ZoomInKey;
extern int16_t ZoomOutKey;
extern int16_t SystemMemoryUsage;
extern int16_t UseDXT1;
extern bool UseMSRMaps;
extern int16_t Icon;
extern int16_t ShadeBy;
extern bool UsePace;
extern double SpeedLimit;
extern double MinSpeed;
extern bool WriteExif;
extern std::string GPSBabelPath;
extern bool PlaceWaypoints;
extern int16_t ProfileType;
// The profile chart's axes (0 distance, 1 time; 0 elevation to 7 temperature): not kept in the
// settings file, 0 at every start.
extern int16_t ProfileXAxis;
extern int16_t ProfileYAxis;
extern double ZoomLimit;
extern double ZoomAmount;
extern int32_t ActiveTileSetsA;
extern int32_t ActiveTileSetsA2;
extern int32_t BatchTileSets;
extern int32_t BatchTileSets2;
extern int32_t BatchWMS;
extern bool BatchElevation;
extern int32_t ShowLayerBits;
extern std::string LastPicDirectory;
extern std::string LastTimeOffset;
// The web map window's start page (http or https).
extern std::string WebMapAddress;
extern int16_t ZoomSteps;
extern double AlphaBlendValue;
extern int32_t NewComboTileset1;
extern int32_t NewComboTileset2;
extern double BrightnessPro;
extern double ContrastPro;
extern double Sharpness;
extern int16_t AlphaBlendType;
extern int16_t ReliefAlpha2;
extern int16_t ReliefDetail;
extern float ReliefAngle;
extern int16_t ReliefStatic;
extern int16_t ReliefExag;
extern int16_t ContourElevTiles;
extern int16_t ShadeElevTiles;
extern double MinGenEle;
extern double MaxGenEle;
extern int16_t BreakTrackSegs;
extern int16_t ReverseMouseWheel;
extern bool UseMyTopo16;
extern bool ShowScale;
extern int16_t GridSetting;
extern int16_t LLGridSetting;
extern double GridWidth;
extern int16_t GridAlpha;
extern double ArrowSize;
extern int32_t ArrowInterval;
extern int16_t ArrowAlpha;
extern int16_t KMZdraworder;
extern int32_t KMZtileset;
extern int32_t PositionHeight;
extern int32_t PositionWidth;
extern bool Maximized;
extern bool ActiveListMinimized;
extern bool ActiveListLeftMinimized;
extern int32_t ActiveListTop;
extern double UTMPositionX;
extern double UTMPositionY;
extern int16_t MapZone;
extern int16_t CurrentTileSet;
extern double MapZoom;
extern bool ShowTracks;
extern bool ShowTrackNames;
extern bool ShowPhotos;
extern bool ShadeTracks;
extern bool ShadeRelief;
extern bool ShowTiles;
extern bool UseUrban;
extern bool GMEnabled;
extern bool ShowWaypoints;
extern bool Downloading;
extern int32_t NudgeX;
extern int32_t NudgeY;
extern int32_t NudgeTileset;
extern int32_t CNudgeX;
extern int32_t CNudgeY;
extern int32_t CNudgeTileset;
extern int16_t NudgeActive;
extern int32_t WaypointDisplayField;
extern std::string WaypointFontName;
extern int16_t WaypointFontSize;
extern int32_t WaypointFontColor;
extern bool WaypointFontBold;
extern bool WaypointFontItalic;
extern bool WaypointFontBackground;
extern bool WaypointFontShadow;
extern int32_t WaypointFontShadowColor;
extern double WaypointIconSize;
extern bool UseProxy;
extern bool UsePersistentHTTP;
extern std::string Proxy;
extern std::string ProxyName;
extern int32_t ProxyPort;
extern int32_t NumThreads;
extern int32_t Timeout;
extern int32_t NumberOfVertices;
extern float MinUnitSize;
extern float TextureRatio;
extern bool InvertMouse;
extern int16_t ForceDownload;
extern int32_t Interpolation3d;
extern float VerticalExaggeration;
extern int32_t DEMCacheSize;
extern bool ShowBall;
extern bool ShowTrans;
extern bool ShowTracks3d;
extern bool ShowWaypoints3d;
extern std::string AthleteName;
extern float AthleteAge;
extern int16_t AthleteSex;
extern float AthleteHeight;
extern float AthleteWeight;
extern int16_t ThresholdType;
extern std::string ThresholdFile;
extern float ThresholdDist;
extern float ThresholdSlope;
extern double ThresholdTime;
extern int16_t ReductionStrength;
extern int16_t ContractionStrength;
extern int16_t ShowReduction;
extern int16_t ShowConstruction;
extern std::string NetworkLastFileName;
extern std::string PolyFile;
extern std::string OriginFile;
extern std::string PolyDir;
extern std::string NetworkFile;
extern int16_t NetworkDoAccuracy;
extern int16_t PlaybackMethod;
extern int16_t PlaybackFollow;
extern int16_t PlaybackZoom;
extern int16_t ToggleDate;
extern int16_t ToggleFilename;
extern int16_t ToggleSpeed;
extern int16_t ToggleElev;
extern int16_t ToggleGrade;
extern int16_t ToggleHR;
extern int16_t ToggleCad;
extern int16_t TogglePower;
extern int16_t ToggleDogDist;
extern int16_t ToggleSkipStop;
extern int32_t PlaybackSpeed;
// Web pages the windows open: the race-tracking service's home and tracking pages (the event
// prefix is appended), the maker's home page, the receiver maker's USB driver page.
extern std::string RaceHomePage;
extern std::string RaceTrackingPage;
extern std::string MakerHomePage;
extern std::string ReceiverUsbDriverPage;
// The 26 configurable colours ([Colors] "Color0" to "Color25"), 0x00BBGGRR.
extern int32_t Colors[26];

// Not in the settings file in clear: kept protected beside it (see proxy_password.h).
extern std::string ProxyPass;
// Copies made at reading.
extern std::string LastDialogDir;
extern int16_t SavedCoordinateType;
extern std::string LayerPaths[7];
extern std::string RecentSearches[7];
extern int16_t RecentSearchCount;
// Folder roots the defaults are built from (set by InitUserFolders).
extern std::string LocalAppDataDir;
extern std::string MyDocumentsDir;

enum class SettingKind { Int, Long, Bool, Double, Single, Text };
struct SettingVariable {
    const char* section;
    const char* key;
    SettingKind kind;
    void* variable;
    double numberDefault;
    const char* textDefault; // "@docs": the data folder, "@pics": the pictures folder
};
// In the order the settings file lists them.
const std::vector<SettingVariable>& settingVariables();

// The store the program reads and writes (initialised by GetSettings).
CSetting& SettingsStore();
void GetSettings();
void ValidateSettings();
// Writes every variable back in one whole-file replacement; false when the file could not be
// replaced (the previous one is then kept). A window that saves while the main window is open
// passes what its loaded-file list shows (MainWindow()->shownFileList()), so the files and
// columns keep the order and widths the user gave them.
bool SaveSettings(const ShownFileList* shownList = nullptr);
// Restores every variable to its default (for a fresh start in tests).
void ResetSettingVariables();

} // namespace mapwright
