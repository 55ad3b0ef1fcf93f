// Reading, checking and writing the settings variables through the store.
#include <cmath>
#include <functional>
#include <string_view>

#include "platform/port/numbers.h"

#include "app/shell/builtin_tables.h"
#include "app/shell/list_columns.h"
#include "app/shell/proxy_password.h"
#include "app/shell/setting_athlete.h"
#include "app/shell/setting_ports.h"
#include "app/shell/setting_receivers.h"
#include "app/shell/settings_folders.h"
#include "app/shell/settings_lists.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

std::string textDefaultOf(const SettingVariable& v)
{
    const std::string text = v.textDefault ? v.textDefault : "";
    if (text == "@docs")
        return DataFolder();
    if (text == "@pics")
        return MyDocumentsDir + "/My Pictures";
    return text;
}

void assignDefault(const SettingVariable& v)
{
    switch (v.kind) {
    case SettingKind::Int: *static_cast<int16_t*>(v.variable) = static_cast<int16_t>(v.numberDefault); break;
    case SettingKind::Long: *static_cast<int32_t*>(v.variable) = static_cast<int32_t>(v.numberDefault); break;
    case SettingKind::Bool: *static_cast<bool*>(v.variable) = v.numberDefault != 0; break;
    case SettingKind::Double: *static_cast<double*>(v.variable) = v.numberDefault; break;
    case SettingKind::Single: *static_cast<float*>(v.variable) = static_cast<float>(v.numberDefault); break;
    case SettingKind::Text: *static_cast<std::string*>(v.variable) = textDefaultOf(v); break;
    }
}

void readVariable(const CSetting& store, const SettingVariable& v)
{
    switch (v.kind) {
    case SettingKind::Int:
        *static_cast<int16_t*>(v.variable) =
            store.GetSettingInt(v.section, v.key, static_cast<int16_t>(v.numberDefault));
        break;
    case SettingKind::Long:
        *static_cast<int32_t*>(v.variable) =
            store.GetSettingLong(v.section, v.key, static_cast<int32_t>(v.numberDefault));
        break;
    case SettingKind::Bool:
        *static_cast<bool*>(v.variable) = store.GetSettingBool(v.section, v.key, v.numberDefault != 0);
        break;
    case SettingKind::Double:
        *static_cast<double*>(v.variable) = store.GetSettingDouble(v.section, v.key, v.numberDefault);
        break;
    case SettingKind::Single:
        *static_cast<float*>(v.variable) =
            static_cast<float>(store.GetSettingDouble(v.section, v.key, v.numberDefault));
        break;
    case SettingKind::Text:
        *static_cast<std::string*>(v.variable) = store.GetSettingStr(v.section, v.key, textDefaultOf(v));
        break;
    }
}

void writeVariable(CSetting& store, const SettingVariable& v)
{
    switch (v.kind) {
    case SettingKind::Int: store.SaveSettingInt(v.section, v.key, *static_cast<int16_t*>(v.variable)); break;
    case SettingKind::Long: store.SaveSettingLong(v.section, v.key, *static_cast<int32_t*>(v.variable)); break;
    case SettingKind::Bool: store.SaveSettingBool(v.section, v.key, *static_cast<bool*>(v.variable)); break;
    case SettingKind::Double: store.SaveSettingDouble(v.section, v.key, *static_cast<double*>(v.variable)); break;
    case SettingKind::Single:
        store.SaveSettingStr(v.section, v.key, port::cformat("%.7g", *static_cast<float*>(v.variable)));
        break;
    case SettingKind::Text:
        store.SaveSettingStr(v.section, v.key, StoredSettingText(*static_cast<const std::string*>(v.variable)));
        break;
    }
}

// GIS layer files shipped in the data folder's "GIS" folder.
const char* const kLayerPathDefaults[7] = {
    "/GIS/states.gpx", "/GIS/city-small.gpx", "", "/GIS/continents.gpx", "", "", ""};

template <typename T>
void keepWithin(T& value, T low, T high, T fallback)
{
    if (value < low || value > high)
        value = fallback;
}

template <typename T>
void clampTo(T& value, T low, T high)
{
    value = value < low ? low : (value > high ? high : value);
}

// A real brought into its range, infinities to the nearer end; one that is no number at all
// gives way to the default.
template <typename T>
void clampFinite(T& value, SettingRange range, T fallback)
{
    if (std::isnan(value))
        value = fallback;
    else
        clampTo(value, static_cast<T>(range.least), static_cast<T>(range.most));
}

} // namespace

CSetting& SettingsStore()
{
    static CSetting store;
    return store;
}

void ResetSettingVariables()
{
    ForgetFolderStandIns();
    BuildSettingsTables();
    for (const SettingVariable& v : settingVariables())
        assignDefault(v);
    for (int n = 0; n < kColorCount; ++n)
        Colors[n] = DefaultColorTable[static_cast<size_t>(n)];
    ResetListColumns();
    ProxyPass.clear();
    for (auto& s : RecentSearches)
        s.clear();
    RecentSearchCount = 0;
    ProfileXAxis = ProfileYAxis = 0;
}

void GetSettings()
{
    CSetting& store = SettingsStore();
    ForgetFolderStandIns();
    BuildSettingsTables();
    for (const SettingVariable& v : settingVariables()) {
        try {
            readVariable(store, v);
        } catch (const SettingError&) {
            assignDefault(v);
        }
    }
    GetSettingsLists(store);
    ReadColors(store);
    LastDialogDir = DefaultTrackDirectory;
    SavedCoordinateType = CoordinateType;
    for (int i = 0; i < 7; ++i) {
        const std::string def =
            kLayerPathDefaults[i][0] ? DefaultTrackDirectory + kLayerPathDefaults[i] : std::string();
        LayerPaths[i] = store.GetSettingStr("Settings", "LayerPath" + std::to_string(i), def);
    }
    RecentSearchCount = 0;
    for (int i = 0; i < 7; ++i) {
        RecentSearches[i] = store.GetSettingStr("Settings", "RecentSearches" + std::to_string(i), "");
        if (!RecentSearches[i].empty())
            ++RecentSearchCount;
    }
    // A password in clear from an older file is taken once and protected at the next save.
    ProxyPass = store.GetSettingStr("Network", "ProxyPass", "");
    if (ProxyPass.empty() && !ResetIniMode)
        ProxyPass = loadProxyPassword(store.filePath());
    CheckSettingsFolders();
}

void ValidateSettings()
{
    keepWithin<int16_t>(GPSPort, kFirstGpsPort, kLastGpsPort, kFirstGpsPort);
    keepWithin<int16_t>(GPSType, kGarminSerial, kLastReceiverKind, kDefaultReceiverKind);
    keepWithin<int16_t>(CoordinateType, 0, 4, 1);
    keepWithin<int16_t>(DatumIndex, 1, 14, 1);
    keepWithin<int16_t>(SystemMemoryUsage, 1, 90, 15);
    keepWithin<int16_t>(ProfileType, 0, 4, 0);
    keepWithin<int16_t>(ProfileXAxis, 0, 1, 0);
    keepWithin<int16_t>(ProfileYAxis, 0, 7, 0);
    keepWithin(ZoomLimit, 0.0, 1.0, 0.36);
    keepWithin(ZoomAmount, 0.1, 2.0, 0.5);
    if (ActiveTileSetsA <= 0)
        ActiveTileSetsA = 66977792;
    if (!(AlphaBlendValue >= 0))
        AlphaBlendValue = 0;
    if (AlphaBlendValue > 1)
        AlphaBlendValue = 1;
    clampTo<int16_t>(BreakTrackSegs, 0, 1);
    clampTo<int16_t>(ReverseMouseWheel, 0, 1);
    keepWithin<int16_t>(Units, 0, 2, 0);
    if (PositionHeight < 6000)
        PositionHeight = 6000;
    if (PositionWidth < 6000)
        PositionWidth = 6000;
    if (!(UTMPositionX > -1e9))
        UTMPositionX = 718255;
    if (!(UTMPositionY > -1e9))
        UTMPositionY = 1203159;
    keepWithin<int16_t>(MapZone, 1, 60, 25);
    keepWithin<int16_t>(CurrentTileSet, 0, 3999, 21);
    ValidateListColumns();
    if (!(MapZoom > 0))
        MapZoom = 25000;
    keepWithin<int32_t>(ProxyPort, kFirstProxyPort, kLastProxyPort, kUsualProxyPort);
    if (NumThreads > 50)
        NumThreads = 50;
    if (NumThreads <= 0)
        NumThreads = 1;
    clampTo<int32_t>(Timeout, 5, 30);
    keepWithin<int32_t>(NumberOfVertices, 5000, 500000, 40000);
    keepWithin(MinUnitSize, 0.05f, 30.0f, 4.0f);
    keepWithin(TextureRatio, 0.05f, 30.0f, 1.0f);
    if (ForceDownload > 1)
        ForceDownload = 1;
    keepWithin<int32_t>(Interpolation3d, 0, 3, 0);
    keepWithin(VerticalExaggeration, 0.0f, 8.0f, 2.0f);
    keepWithin<int32_t>(DEMCacheSize, 5, 200, 5);
    clampFinite(AthleteAge, kAthleteAgeRange, 30.0f);
    clampFinite(AthleteHeight, kAthleteHeightRange, 1.903f);
    clampFinite(AthleteWeight, kAthleteWeightRange, 99.0f);
    clampFinite(ThresholdDist, kThresholdDistRange, 10.0f);
    clampFinite(ThresholdSlope, kThresholdSlopeRange, 0.0f);
    clampFinite(ThresholdTime, kThresholdTimeRange, 2400.0);
}

namespace {

// Every step stands on its own: a failing one is passed over and the save goes on.
template <typename Step>
void settingsSaveStep(Step&& step)
{
    try {
        step();
    } catch (const SettingError&) {
    }
}

void writeSettingsSection(CSetting& store, const char* section)
{
    for (const SettingVariable& v : settingVariables())
        if (std::string_view(v.section) == section)
            settingsSaveStep([&] { writeVariable(store, v); });
}

} // namespace

bool SaveSettings(const ShownFileList* shownList)
{
    CSetting& store = SettingsStore();
    store.beginBatch();
    writeSettingsSection(store, "Settings");
    for (int i = 0; i < 7; ++i)
        store.SaveSettingStr("Settings", "LayerPath" + std::to_string(i), LayerPaths[i]);
    // Entries are numbered without gaps, so no later entry is lost behind an empty one.
    int written = 0;
    for (const std::string& search : RecentSearches)
        if (!search.empty())
            store.SaveSettingStr("Settings", "RecentSearches" + std::to_string(written++), search);
    for (int i = written; i < 7; ++i)
        settingsSaveStep([&] { store.DeleteKey("Settings", "RecentSearches" + std::to_string(i)); });
    for (const char* section : {"Position", "Map State", "Nudge"})
        writeSettingsSection(store, section);
    settingsSaveStep([&] { SaveActiveTracks(store, shownList); });
    settingsSaveStep([&] { SaveUserMaps(store); });
    settingsSaveStep([&] { SaveCustomWms(store); });
    settingsSaveStep([&] { WriteColors(store); });
    writeSettingsSection(store, "Fonts");
    settingsSaveStep([&] { SaveListColumns(store, shownList); });
    writeSettingsSection(store, "Network");
    const bool protectedPassword = storeProxyPassword(store.filePath(), ProxyPass);
    settingsSaveStep([&] { store.DeleteKey("Network", "ProxyPass"); });
    if (!protectedPassword)
        store.SaveSettingStr("Network", "ProxyPass", "");
    for (const char* section : {"Networks", "PolyTest", "MultiPlayback", "3d", "Athlete"})
        writeSettingsSection(store, section);
    return store.commitBatch();
}

} // namespace mapwright
