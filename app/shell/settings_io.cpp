// Reading, checking and writing the settings variables through the store.
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/forms/msgbox.h"
#include "platform/port/numbers.h"
#include "platform/port/safe_file.h"

#include "app/shell/builtin_tables.h"
#include "app/shell/list_columns.h"
#include "app/shell/proxy_password.h"
#include "app/shell/settings_folders.h"
#include "app/shell/settings_lists.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

std::string textDefaultOf(const SettingVariable& v)
{
    switch (v.textDefault.root) {
    case TextDefault::Root::DataFolder: return DataFolder();
    case TextDefault::Root::PicturesFolder: return MyDocumentsDir + "/My Pictures";
    case TextDefault::Root::None: break;
    }
    return v.textDefault.text;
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

template <typename T>
void keepDeclared(const SettingVariable& v)
{
    T& value = *static_cast<T*>(v.variable);
    value = CheckedSettingValue(value, v.check, static_cast<T>(v.numberDefault));
}

// Brings the variable into its declared range.
void keepInRange(const SettingVariable& v)
{
    switch (v.kind) {
    case SettingKind::Int: keepDeclared<int16_t>(v); break;
    case SettingKind::Long: keepDeclared<int32_t>(v); break;
    case SettingKind::Double: keepDeclared<double>(v); break;
    case SettingKind::Single: keepDeclared<float>(v); break;
    case SettingKind::Bool:
    case SettingKind::Text: break;
    }
}

// A real read into an integer setting: rounded to the nearest, halves to the even neighbour (the
// default rounding mode); a value that is no number, or none the type holds, gives way.
template <typename T>
T roundedOrDefault(std::optional<double> real, T fallback)
{
    if (!real || !std::isfinite(*real))
        return fallback;
    const double rounded = std::nearbyint(*real);
    if (rounded < std::numeric_limits<T>::min() || rounded > std::numeric_limits<T>::max())
        return fallback;
    return static_cast<T>(rounded);
}

// An integer setting as the file holds it. The leading digits are what an integer read takes,
// but a number written as a real is checked whole: "1e300" lies outside a range, though its
// leading "1" would not.
template <typename T>
T readInteger(const CSetting& store, const SettingVariable& v, T leadingDigits)
{
    const T fallback = static_cast<T>(v.numberDefault);
    if (!v.check.readsRounded && !v.check.checks())
        return leadingDigits;
    const std::optional<double> real = settingReal(store.GetSettingStr(v.section, v.key, ""));
    if (v.check.readsRounded)
        return roundedOrDefault(real, fallback);
    if (!real)
        return leadingDigits;
    const double checked = CheckedSettingValue(*real, v.check, static_cast<double>(fallback));
    return checked == *real ? leadingDigits : static_cast<T>(checked);
}

// Reads the variable's key; a value outside the declared range gives way or is clamped.
void readVariable(const CSetting& store, const SettingVariable& v)
{
    switch (v.kind) {
    case SettingKind::Int:
        *static_cast<int16_t*>(v.variable) =
            readInteger(store, v, store.GetSettingInt(v.section, v.key, static_cast<int16_t>(v.numberDefault)));
        break;
    case SettingKind::Long:
        *static_cast<int32_t*>(v.variable) =
            readInteger(store, v, store.GetSettingLong(v.section, v.key, static_cast<int32_t>(v.numberDefault)));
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
    keepInRange(v);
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

void readOrDefault(const CSetting& store, const SettingVariable& v)
{
    try {
        readVariable(store, v);
    } catch (const SettingError&) {
        assignDefault(v);
    }
}

// GIS layer files shipped in the data folder's "GIS" folder.
const char* const kLayerPathDefaults[7] = {
    "/GIS/states.gpx", "/GIS/city-small.gpx", "", "/GIS/continents.gpx", "", "", ""};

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
}

void GetSettings()
{
    CSetting& store = SettingsStore();
    ForgetFolderStandIns();
    BuildSettingsTables();
    for (const SettingVariable& v : settingVariables())
        if (v.section)
            readOrDefault(store, v);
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

void ReadSettingsSection(const char* section)
{
    const CSetting& store = SettingsStore();
    for (const SettingVariable& v : settingVariables())
        if (v.section && std::string_view(v.section) == section)
            readOrDefault(store, v);
}

namespace {

// The relief colours' range runs from its lowest elevation up, as the relief window takes it; a
// reversed pair (each end in range on its own) gives way to the default range.
void keepReliefRangeInOrder()
{
    if (MinGenEle <= MaxGenEle)
        return;
    MinGenEle = DeclaredSetting(&MinGenEle).numberDefault;
    MaxGenEle = DeclaredSetting(&MaxGenEle).numberDefault;
}

} // namespace

void ValidateSettings()
{
    for (const SettingVariable& v : settingVariables())
        keepInRange(v);
    keepReliefRangeInOrder();
    ValidateListColumns();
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
        if (v.section && std::string_view(v.section) == section)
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
    std::string passwordFailure;
    const bool protectedPassword = storeProxyPassword(store.filePath(), ProxyPass, &passwordFailure);
    settingsSaveStep([&] { store.DeleteKey("Network", "ProxyPass"); });
    // The password is never put in the settings file in its place: its own file stays as it was,
    // and the user is told why.
    if (!protectedPassword) {
        store.SaveSettingStr("Network", "ProxyPass", "");
        forms::MsgBox(
            port::writeFailureMessage(proxyPasswordPath(store.filePath()), passwordFailure), forms::vbCritical);
    }
    for (const char* section : {"Networks", "PolyTest", "MultiPlayback", "3d", "Athlete"})
        writeSettingsSection(store, section);
    // The settings file stays as it was; the user is told why, at exit too.
    std::string reason;
    if (store.commitBatch(&reason))
        return true;
    forms::MsgBox(port::writeFailureMessage(store.filePath(), reason), forms::vbCritical);
    return false;
}

} // namespace mapwright
