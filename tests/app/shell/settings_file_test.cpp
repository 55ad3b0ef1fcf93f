// A user's settings file keeps working: the file the program itself wrote at exit, in which every
// key holds a value other than its default, is read into every setting as an outside reader of
// the file (QSettings) reads it, and written back byte for byte with the keys and sections the
// program does not know; an empty file gives every setting its default and writes each out.
#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "platform/port/safe_file.h"

#include "tests/app/shell/settings_on_a_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_permission_override.h"

#include "app/shell/list_columns.h"
#include "app/shell/proxy_password.h"
#include "app/shell/settings_folders.h"
#include "app/shell/settings_vars.h"

namespace {

using namespace mapwright;
using settings_test::SettingRef;
using testing_support::readFile;

// The file the program wrote at exit (fixtures/README.md says how it was made).
const std::string kWrittenByTheProgram =
    std::string(MW_SOURCE_DIR) + "/tests/app/shell/fixtures/mapwright-ini-written-by-the-program.ini";
// The key a line of a settings file holds, "Section/key", or "Section/" for a section's head,
// which it takes as the current section; empty for any other line.
std::string keyOfLine(const std::string& line, std::string& section)
{
    // The size is tested first because front() and back() are undefined on an empty string. The
    // assignment inside the return leaves the new section with the caller, so "[Position]" sets
    // section to "Position", gives "Position/", and the lines after it are named under it.
    if (line.size() > 1 && line.front() == '[' && line.back() == ']')
        return (section = line.substr(1, line.size() - 2)) + "/";
    // The key ends at the first "=", so in section CustomWMS the line "Request2=wms?x=1&y=2" gives
    // "CustomWMS/Request2". A line that starts with ";" is a comment even when it holds a "=".
    // Finding a "=" also proves the line is not empty before front() is called. A key above the
    // first head comes out as "/key".
    if (const size_t equals = line.find('='); equals != std::string::npos && line.front() != ';')
        return section + "/" + line.substr(0, equals);
    // Blank lines, comments and lines without a "=" end here, and callers take the empty string to
    // mean that the line names nothing.
    return {};
}

// Collects section heads as well as keys, so that withoutLaterSettings can tell a section the
// earlier file already had from one that came later.
std::set<std::string> keysOf(const std::string& text)
{
    std::set<std::string> keys;
    // Lives outside the loop because keyOfLine changes it at each head and needs it again for the
    // keys that follow.
    std::string section;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (std::string key = keyOfLine(line, section); !key.empty())
            keys.insert(key);
    return keys;
}

// The text written, less the lines of settings added after the fixture was made: a later setting
// adds its line to the file, and every other line stays as the earlier program wrote it. Each
// line taken out is named in taken, and must be a declared setting's.
std::string withoutLaterSettings(
    const std::string& written, const std::set<std::string>& earlierKeys, std::vector<std::string>& taken)
{
    // A declaration without a section is passed over, as no "section/key" can be built from it.
    std::set<std::string> declared;
    for (const SettingVariable& setting : settingVariables())
        if (setting.section)
            declared.insert(std::string(setting.section) + "/" + setting.key);
    std::string kept, section;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        const std::string key = keyOfLine(line, section);
        // A line is taken out only when the earlier file lacks it and it is either a section's
        // head or a declared key. An unknown key that is not declared stays in the text, so the
        // comparison with the earlier file fails on it instead of hiding it. Blank lines and
        // comments have an empty key and stay too; that test comes first because back() is
        // undefined on an empty string.
        if (!key.empty() && !earlierKeys.count(key) && (key.back() == '/' || declared.count(key))) {
            taken.push_back(line);
            continue;
        }
        // getline drops the newline, so it is put back for the byte-for-byte comparison. The kept
        // text therefore ends in a newline whenever it holds a line.
        kept += line + "\n";
    }
    return kept;
}

// Where the folders of that file lie: a drive that is not mounted when the tests run.
const std::string kUnmountedDrive = "/media/mapwright-usb";
// These must stay below kUnmountedDrive: strings at namespace scope are initialised in the order
// they stand in the file, and above it they would be joined from a string not yet constructed.
const std::string kTracksThere = kUnmountedDrive + "/tracks", kMapsThere = kUnmountedDrive + "/maps";
// Stands for the documents folder in the defaults below.
const std::string kDocuments = "~";

// A key of the file, the variable it fills, and the text an empty file leaves it written as
// (nullptr where no default is written).
struct SettingRow {
    // Section and key together identify a row, since keys repeat between sections: "Height" stands
    // in both Position and Athlete, "Zoom" in both Map State and MultiPlayback. The variable is
    // held by address, so a row built before a read still shows what the read put there. A null
    // defaultText must not be turned into a std::string, which is undefined.
    std::string section, key;
    SettingRef variable;
    const char* defaultText;
};

// Every setting the settings file holds one key for.
std::vector<SettingRow> singleSettings()
{
    // A default here is checked twice by the empty-file test: as a value against the variable, and
    // letter for letter against the file that is written. "80.4672" must therefore be the exact
    // spelling SaveSettings uses, not just an equal number. A leading "~" is filled in by
    // inDocuments before either check.
    return {
        {"Settings", "GPSPort", &GPSPort, "1"},
        {"Settings", "GPSPortDevice", &GPSPortDevice, ""},
        {"Settings", "GPSType", &GPSType, "1"},
        {"Settings", "GPSBaud", &GPSBaud, "2"},
        {"Settings", "CoordinateType", &CoordinateType, "1"},
        {"Settings", "Datum", &DatumIndex, "1"},
        {"Settings", "DefaultTrackDirectory", &DefaultTrackDirectory, "~/My Mapwright Files"},
        {"Settings", "MapDataDirectory", &MapDataDirectory, "~/My Mapwright Files"},
        {"Settings", "DEMDirectory", &DEMDirectory, "~/My Mapwright Files"},
        {"Settings", "MapQuestKey", &MapQuestKey, "Hx4PqW8eLr2ZkT6mYc9NvB3aSd7GuJ5f"},
        {"Settings", "ProductWebSite", &ProductWebSite, "https://www.mapwright.example"},
        {"Settings", "MapQuestSignupPage", &MapQuestSignupPage, "https://developer.mapquest.com/"},
        {"Settings", "ZoomInKey", &ZoomInKey, "33"},
        {"Settings", "ZoomOutKey", &ZoomOutKey, "34"},
        {"Settings", "SystemMemoryUsage", &SystemMemoryUsage, "15"},
        {"Settings", "UseDXT1", &UseDXT1, "1"},
        {"Settings", "UseMSRMaps", &UseMSRMaps, "0"},
        {"Settings", "Icon", &Icon, "13"},
        {"Settings", "ShadeBy", &ShadeBy, "0"},
        {"Settings", "UsePace", &UsePace, "0"},
        {"Settings", "SpeedLimit", &SpeedLimit, "80.4672"},
        {"Settings", "MinSpeed", &MinSpeed, "0.36"},
        {"Settings", "WriteExif", &WriteExif, "0"},
        {"Settings", "GPSBabelPath", &GPSBabelPath, "/usr/bin/gpsbabel"},
        {"Settings", "PlaceWaypoints", &PlaceWaypoints, "1"},
        {"Settings", "ProfileType", &ProfileType, "0"},
        {"Settings", "ZoomLimit", &ZoomLimit, "0.36"},
        {"Settings", "ZoomAmount", &ZoomAmount, "0.5"},
        {"Settings", "ActiveTileSetsA", &ActiveTileSetsA, "66977792"},
        {"Settings", "ActiveTileSetsA2", &ActiveTileSetsA2, "1023"},
        {"Settings", "BatchTileSets", &BatchTileSets, "4066538"},
        {"Settings", "BatchTileSets2", &BatchTileSets2, "0"},
        {"Settings", "BatchWMS", &BatchWMS, "0"},
        {"Settings", "BatchElevation", &BatchElevation, "1"},
        {"Settings", "ShowLayerBits", &ShowLayerBits, "11"},
        {"Settings", "Last Pic Directory", &LastPicDirectory, "~/My Pictures"},
        {"Settings", "Last Time Offset", &LastTimeOffset, "-7:00:00"},
        {"Settings", "WebMapAddress", &WebMapAddress, "https://maps.google.com/"},
        {"Settings", "ZoomSteps", &ZoomSteps, "3"},
        {"Settings", "AlphaBlendValue", &AlphaBlendValue, "0.5"},
        {"Settings", "NewComboTileset1", &NewComboTileset1, "2050"},
        {"Settings", "NewComboTileset2", &NewComboTileset2, "100"},
        {"Settings", "BrightnessPro", &BrightnessPro, "1"},
        {"Settings", "ContrastPro", &ContrastPro, "1"},
        {"Settings", "Sharpness", &Sharpness, "0"},
        {"Settings", "AlphaBlendType", &AlphaBlendType, "0"},
        {"Settings", "ReliefAlpha2", &ReliefAlpha2, "140"},
        {"Settings", "ReliefDetail", &ReliefDetail, "2"},
        {"Settings", "ReliefAngle", &ReliefAngle, "5.497787"},
        {"Settings", "ReliefStatic", &ReliefStatic, "1"},
        {"Settings", "ReliefExag", &ReliefExag, "1"},
        {"Settings", "ContourElevTiles", &ContourElevTiles, "0"},
        {"Settings", "ShadeElevTiles", &ShadeElevTiles, "0"},
        {"Settings", "MinGenEle", &MinGenEle, "0"},
        {"Settings", "MaxGenEle", &MaxGenEle, "2000"},
        {"Settings", "BreakTrackSegs", &BreakTrackSegs, "0"},
        {"Settings", "ReverseMouseWheel", &ReverseMouseWheel, "0"},
        {"Settings", "UseMyTopo16", &UseMyTopo16, "0"},
        {"Settings", "Units", &Units, "0"},
        {"Settings", "Show Scale", &ShowScale, "1"},
        {"Settings", "Grid Setting", &GridSetting, "0"},
        {"Settings", "LL Grid Setting", &LLGridSetting, "0"},
        {"Settings", "Grid Width", &GridWidth, "1.5"},
        {"Settings", "Grid Alpha", &GridAlpha, "180"},
        {"Settings", "Arrow Size", &ArrowSize, "0.6"},
        {"Settings", "Arrow Interval", &ArrowInterval, "170"},
        {"Settings", "Arrow Alpha", &ArrowAlpha, "177"},
        {"Settings", "KMZdraworder", &KMZdraworder, "50"},
        {"Settings", "KMZtileset", &KMZtileset, "1"},
        {"Position", "Height", &PositionHeight, "10080"},
        {"Position", "Width", &PositionWidth, "13650"},
        {"Position", "Maximized", &Maximized, "0"},
        {"Position", "ActiveListMinimized", &ActiveListMinimized, "0"},
        {"Position", "ActiveListLeftMinimized", &ActiveListLeftMinimized, "0"},
        {"Position", "ActiveListTop", &ActiveListTop, "200"},
        {"Map State", "UTM Position X", &UTMPositionX, "718255"},
        {"Map State", "UTM Position Y", &UTMPositionY, "1203159"},
        {"Map State", "Zone", &MapZone, "25"},
        {"Map State", "TileSet", &CurrentTileSet, "21"},
        {"Map State", "Zoom", &MapZoom, "25000"},
        {"Map State", "ShowTracks", &ShowTracks, "1"},
        {"Map State", "ShowTrackNames", &ShowTrackNames, "1"},
        {"Map State", "ShowPhotos", &ShowPhotos, "1"},
        {"Map State", "ShadeTracks", &ShadeTracks, "1"},
        {"Map State", "ShadeRelief", &ShadeRelief, "0"},
        {"Map State", "ShowTiles", &ShowTiles, "1"},
        {"Map State", "UseUrban", &UseUrban, "0"},
        {"Map State", "GMEnabled", &GMEnabled, "0"},
        {"Map State", "ShowWaypoints", &ShowWaypoints, "1"},
        {"Map State", "Downloading", &Downloading, "1"},
        {"Nudge", "NudgeX", &NudgeX, "0"},
        {"Nudge", "NudgeY", &NudgeY, "0"},
        {"Nudge", "NudgeTileset", &NudgeTileset, "1"},
        {"Nudge", "CNudgeX", &CNudgeX, "0"},
        {"Nudge", "CNudgeY", &CNudgeY, "0"},
        {"Nudge", "CNudgeTileset", &CNudgeTileset, "1"},
        {"Nudge", "NudgeActive", &NudgeActive, "0"},
        {"Fonts", "Waypoint Display Field", &WaypointDisplayField, "0"},
        {"Fonts", "Waypoint FontName", &WaypointFontName, "Arial"},
        {"Fonts", "Waypoint FontSize", &WaypointFontSize, "12"},
        {"Fonts", "Waypoint FontColor", &WaypointFontColor, "16777215"},
        {"Fonts", "Waypoint FontBold", &WaypointFontBold, "1"},
        {"Fonts", "Waypoint FontItalic", &WaypointFontItalic, "0"},
        {"Fonts", "Waypoint FontBackground", &WaypointFontBackground, "0"},
        {"Fonts", "Waypoint FontShadow", &WaypointFontShadow, "1"},
        {"Fonts", "Waypoint FontShadowColor", &WaypointFontShadowColor, "0"},
        {"Fonts", "Waypoint IconSize", &WaypointIconSize, "1.5"},
        {"Network", "UseProxy", &UseProxy, "0"},
        {"Network", "UsePersistentHTTP", &UsePersistentHTTP, "1"},
        {"Network", "Proxy", &Proxy, ""},
        {"Network", "ProxyName", &ProxyName, ""},
        {"Network", "Proxy Port", &ProxyPort, "1080"},
        {"Network", "NumThreads", &NumThreads, "15"},
        {"Network", "Timeout", &Timeout, "12"},
        {"Networks", "Reduction Strength", &ReductionStrength, "75"},
        {"Networks", "Contraction Strength", &ContractionStrength, "45"},
        {"Networks", "Show Reduction", &ShowReduction, "1"},
        {"Networks", "Show Construction", &ShowConstruction, "1"},
        {"Networks", "NetworkLastFileName", &NetworkLastFileName, ""},
        {"PolyTest", "PolyFile", &PolyFile, ""},
        {"PolyTest", "OriginFile", &OriginFile, ""},
        {"PolyTest", "PolyDir", &PolyDir, ""},
        {"PolyTest", "NetworkFile", &NetworkFile, ""},
        {"PolyTest", "NetworkDoAccuracy", &NetworkDoAccuracy, "0"},
        {"MultiPlayback", "Method", &PlaybackMethod, "0"},
        {"MultiPlayback", "Follow", &PlaybackFollow, "1"},
        {"MultiPlayback", "Zoom", &PlaybackZoom, "1"},
        {"MultiPlayback", "ToggleDate", &ToggleDate, "1"},
        {"MultiPlayback", "ToggleFilename", &ToggleFilename, "0"},
        {"MultiPlayback", "ToggleSpeed", &ToggleSpeed, "1"},
        {"MultiPlayback", "ToggleElev", &ToggleElev, "0"},
        {"MultiPlayback", "ToggleGrade", &ToggleGrade, "0"},
        {"MultiPlayback", "ToggleHR", &ToggleHR, "1"},
        {"MultiPlayback", "ToggleCad", &ToggleCad, "1"},
        {"MultiPlayback", "TogglePower", &TogglePower, "1"},
        {"MultiPlayback", "ToggleDogDist", &ToggleDogDist, "0"},
        {"MultiPlayback", "ToggleSkipStop", &ToggleSkipStop, "0"},
        {"MultiPlayback", "Speed", &PlaybackSpeed, "32"},
        {"3d", "Number of Vertices", &NumberOfVertices, "100000"},
        {"3d", "Min Unit Size", &MinUnitSize, "10"},
        {"3d", "Texture Ratio", &TextureRatio, "2"},
        {"3d", "Invert Mouse", &InvertMouse, "1"},
        {"3d", "Force Download", &ForceDownload, "1"},
        {"3d", "Interpolation", &Interpolation3d, "0"},
        {"3d", "Vertical Exaggeration", &VerticalExaggeration, "2"},
        {"3d", "DEM Cache Size", &DEMCacheSize, "25"},
        {"3d", "Show Ball", &ShowBall, "1"},
        {"3d", "Show Trans", &ShowTrans, "1"},
        {"3d", "Show Tracks", &ShowTracks3d, "0"},
        {"3d", "Show Waypoints", &ShowWaypoints3d, "0"},
        {"Athlete", "Name", &AthleteName, "Mapwright User"},
        {"Athlete", "Age", &AthleteAge, "30"},
        {"Athlete", "Sex", &AthleteSex, "0"},
        {"Athlete", "Height", &AthleteHeight, "1.903"},
        {"Athlete", "Weight", &AthleteWeight, "99"},
        {"Athlete", "ThresholdType", &ThresholdType, "0"},
        {"Athlete", "ThresholdFile", &ThresholdFile, ""},
        {"Athlete", "ThresholdDist", &ThresholdDist, "10"},
        {"Athlete", "ThresholdSlope", &ThresholdSlope, "0"},
        {"Athlete", "ThresholdTime", &ThresholdTime, "2400"},
        {"Web", "RaceHomePage", &RaceHomePage, "https://pathmark.mapwright.example/"},
        {"Web", "RaceTrackingPage", &RaceTrackingPage, "https://pathmark.mapwright.example/spot/?event="},
        {"Web", "MakerHomePage", &MakerHomePage, "https://www.mapwright.example/"},
        {"Web", "ReceiverUsbDriverPage", &ReceiverUsbDriverPage, "https://www.garmin.com/en-US/software/"},
    };
}

// The layer files' paths, with their defaults in the data folder.
std::vector<SettingRow> layerPaths()
{
    // An empty text is a real default: the key is expected in the written file with nothing after
    // the "=". That differs from nullptr, which says that no default is given here.
    static const char* const defaults[7] = {"~/My Mapwright Files/GIS/states.gpx",
        "~/My Mapwright Files/GIS/city-small.gpx", "", "~/My Mapwright Files/GIS/continents.gpx", "", "", ""};
    std::vector<SettingRow> rows;
    // Takes the address of each element, so one row follows one numbered key: i = 3 pairs
    // "LayerPath3" with LayerPaths[3] and the continents file.
    for (int i = 0; i < 7; ++i)
        rows.push_back({"Settings", "LayerPath" + std::to_string(i), &LayerPaths[i], defaults[i]});
    return rows;
}

// The numbered keys whose defaults the lists' own tests pin: the searches (an empty list writes
// none), the colours, the list's columns and the WMS servers.
std::vector<SettingRow> numberedSettings()
{
    // Since each row added here has a null default, these rows belong only in checks that read the
    // expected text from a file. The empty-file test leaves them out for that reason.
    std::vector<SettingRow> rows;
    for (int i = 0; i < 7; ++i)
        rows.push_back({"Settings", "RecentSearches" + std::to_string(i), &RecentSearches[i], nullptr});
    for (int n = 0; n < 26; ++n)
        rows.push_back({"Colors", "Color" + std::to_string(n), &Colors[n], nullptr});
    // Columns are numbered from 1 in the keys and in the table alike, so the loop runs up to and
    // including kListColumnCount and leaves element 0 alone.
    for (int i = 1; i <= kListColumnCount; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back({"ListViewNew", "pos" + n, &ListColumns[i].pos, nullptr});
        rows.push_back({"ListViewNew", "show" + n, &ListColumns[i].show, nullptr});
        rows.push_back({"ListViewNew", "realpos" + n, &ListColumns[i].realpos, nullptr});
        rows.push_back({"ListViewNew", "colwidth" + n, &ListColumns[i].colwidth, nullptr});
    }
    // The number of rows depends on the server count at the moment of the call. Call this after
    // the settings are read, or the servers of the file go unchecked; with 6 servers it adds 6 x 7
    // = 42 rows.
    for (int s = 0; s < WmsServerCount; ++s) {
        // A reference, not a copy: the rows keep the addresses of the record's members, and those
        // of a local copy would dangle once the loop moves on.
        WmsServerRecord& server = WmsServers[static_cast<size_t>(s)];
        const std::string n = std::to_string(s);
        rows.push_back({"CustomWMS", "Server" + n, &server.Server, nullptr});
        rows.push_back({"CustomWMS", "Active" + n, &server.Active, nullptr});
        rows.push_back({"CustomWMS", "Request" + n, &server.Request, nullptr});
        rows.push_back({"CustomWMS", "InternalNum" + n, &server.InternalNum, nullptr});
        rows.push_back({"CustomWMS", "DispName" + n, &server.DispName, nullptr});
        rows.push_back({"CustomWMS", "Shortcut" + n, &server.Shortcut, nullptr});
        rows.push_back({"CustomWMS", "Download" + n, &server.Download, nullptr});
    }
    return rows;
}

// Because it includes the server rows, call it after readAsAtStart, as the tests below do.
std::vector<SettingRow> everySetting()
{
    std::vector<SettingRow> rows = singleSettings();
    // The elements of a braced list are const, so each vector is copied out and its rows are
    // copied again into the result. The addresses they carry stay those of the settings
    // themselves.
    for (std::vector<SettingRow> more : {layerPaths(), numberedSettings()})
        rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// What an outside reader finds under the key: a value with commas comes back as a list, joined
// here as the file holds it.
std::optional<std::string> readerValue(const QSettings& reader, const std::string& section, const std::string& key)
{
    // QSettings separates a group from its key by "/", so section "Map State" and key "Zone" are
    // looked up as "Map State/Zone".
    const QString name = QString::fromStdString(section + "/" + key);
    // Keeps an absent key (no value) apart from a key that is present but empty (an empty string).
    // The empty-file test relies on the difference for "GPSPortDevice" and the web pages.
    if (!reader.contains(name))
        return std::nullopt;
    const QVariant value = reader.value(name);
    // QSettings splits an unquoted value at its commas, so "a,b" arrives as a list of two. Calling
    // toString() on such a list would give an empty string, hence the join.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(',').toStdString();
    return value.toString().toStdString();
}

// Whether the variable holds what the text says, as its type keeps it: whole numbers and flags
// exactly, 64-bit reals exactly as read back, 32-bit reals within their own precision.
::testing::AssertionResult holdsText(const SettingRef& variable, const std::string& text)
{
    const QString value = QString::fromStdString(text);
    // The visitor is instantiated once for each pointer type SettingRef can hold, and "if
    // constexpr" keeps only the branch that fits it. The last branch converts to long long, so a
    // new kind of setting that is not a whole number needs a branch of its own.
    const bool held = std::visit(
        [&](auto* v) {
            using Held = std::remove_pointer_t<decltype(v)>;
            // A flag is true for a whole number other than 0, so "2" counts as set. A float cannot
            // hold most decimal fractions exactly, so it may differ by its epsilon (about 1.19e-7)
            // times the size of the value: near 80.4672 that allows about 0.0000096. The max with
            // 1.0 stops the allowance from shrinking for values below 1, such as 0.36.
            if constexpr (std::is_same_v<Held, std::string>)
                return *v == text;
            else if constexpr (std::is_same_v<Held, bool>)
                return *v == (value.toLongLong() != 0);
            else if constexpr (std::is_same_v<Held, double>)
                return *v == value.toDouble();
            else if constexpr (std::is_same_v<Held, float>)
                return std::fabs(*v - value.toDouble()) <=
                    std::numeric_limits<float>::epsilon() * std::max(1.0, std::fabs(value.toDouble()));
            else
                return static_cast<long long>(*v) == value.toLongLong();
        },
        variable);
    if (held)
        return ::testing::AssertionSuccess();
    // Shows both sides of the mismatch; the key comes from the SCOPED_TRACE the callers set for
    // each row.
    return ::testing::AssertionFailure() << "holds " << settings_test::shown(variable) << ", the file says \"" << text
                                         << "\"";
}

// What an outside INI reader takes of a text: QSettings ends a value at a ";" (a comment follows),
// as in a WMS request that holds "&amp;".
SettingRef asAnIniReaderSees(const SettingRef& variable, std::string& cut)
{
    // get_if gives null for a setting that is not a string, and such a setting goes back
    // unchanged, as does a string without a ";".
    const auto* text = std::get_if<std::string*>(&variable);
    if (!text || (*text)->find(';') == std::string::npos)
        return variable;
    // The shortened text is put in the caller's string and the result points at it, so cut must
    // outlive the use of the result. The setting itself is not touched. For example "x=1&amp;y=2"
    // is compared as "x=1&amp", which is where QSettings stops.
    cut = (*text)->substr(0, (*text)->find(';'));
    return &cut;
}

// The text with the documents folder in place of its stand-in.
std::string inDocuments(const char* text)
{
    std::string filled = text;
    // rfind with position 0 only matches at the start, so a "~" further on in a text is left
    // alone. "~/My Pictures" becomes the documents folder followed by "/My Pictures".
    // MyDocumentsDir is read at the call, so it must be set by then.
    if (filled.rfind(kDocuments, 0) == 0)
        filled.replace(0, kDocuments.size(), MyDocumentsDir);
    return filled;
}

// Each test works on a copy of the fixture at path, while the original stays as the reference for
// what was read and what should be written back.
class SettingsFileOfTheProgram : public settings_test::SettingsOnAFile {
protected:
    void SetUp() override
    {
        // The base class is set up before anything here uses the path inherited from it.
        SettingsOnAFile::SetUp();
        ASSERT_FALSE(std::filesystem::exists(kUnmountedDrive)) << "the folders of the file are to be missing";
        // copy_file throws when the target already exists, so nothing may have been written at
        // path before this.
        std::filesystem::copy_file(kWrittenByTheProgram, path);
    }
};

// Compares two readings of the same content: the program's, held in the variables, and that of
// QSettings, taken from the original fixture so that nothing done to the copy can change what is
// expected.
TEST_F(SettingsFileOfTheProgram, EveryValueItWroteIsReadIntoItsSetting)
{
    readAsAtStart();
    const QSettings reader(QString::fromStdString(kWrittenByTheProgram), QSettings::IniFormat);
    // A parse error would show up here rather than as a long run of missing keys.
    ASSERT_EQ(reader.status(), QSettings::NoError);
    const std::set<std::string> standIns = {"DefaultTrackDirectory", "MapDataDirectory"};
    // Settings the fixture's program did not have yet: the file reads with their defaults.
    const std::set<std::string> later = {"Settings/GPSPortDevice"};
    // The rows are built after the read because the server rows follow the count it sets.
    for (const SettingRow& row : everySetting()) {
        SCOPED_TRACE("[" + row.section + "] " + row.key);
        const std::optional<std::string> text = readerValue(reader, row.section, row.key);
        // Such a key must also be absent from the fixture: if the fixture is ever made anew with
        // it, the check inside fails and the entry has to leave the set. An entry needs a row with
        // a default text, as null cannot become a string.
        if (later.count(row.section + "/" + row.key)) {
            EXPECT_FALSE(text);
            EXPECT_TRUE(holdsText(row.variable, row.defaultText));
            continue;
        }
        // ASSERT rather than EXPECT, since the lines below dereference the optional.
        ASSERT_TRUE(text) << "every setting has its key in the file";
        // The file's text and the variable are meant to differ here: the text still names the
        // folder on the missing drive, while the variable holds what DataFolder() gives.
        if (row.section == "Settings" && standIns.count(row.key)) {
            // The drive is not mounted: the data folder stands in for this run.
            EXPECT_EQ(*text, row.key == "MapDataDirectory" ? kMapsThere : kTracksThere);
            EXPECT_TRUE(holdsText(row.variable, DataFolder()));
            continue;
        }
        // Declared anew for each row and before the check, because the reference that
        // asAnIniReaderSees returns may point into it.
        std::string cut;
        EXPECT_TRUE(holdsText(asAnIniReaderSees(row.variable, cut), *text));
    }
    // Guards the loop above: with a lower count numberedSettings would have made fewer rows, and
    // servers in the file would have gone unchecked without a failure.
    EXPECT_EQ(WmsServerCount, 6);
    EXPECT_EQ(RecentSearchCount, 7);
    EXPECT_EQ(LastDialogDir, kTracksThere) << "the tracks folder as the file names it";
    EXPECT_EQ(SavedCoordinateType, CoordinateType);
    // Must stop the test on a mismatch, as the loop below indexes the first notice.
    ASSERT_EQ(notices->asked().size(), 1u) << "one notice names both folders";
    for (const std::string& folder : {kMapsThere, kTracksThere})
        EXPECT_NE(notices->asked()[0].prompt.find(folder), std::string::npos) << notices->asked()[0].prompt;
}

// The reverse of the test above: that one goes from the settings to the file, this one from the
// keys of the file to the settings, so a key that no row covers is found.
TEST_F(SettingsFileOfTheProgram, EveryKeyItWroteIsOneOfTheSettingsOrKeptAsItWas)
{
    readAsAtStart();
    std::set<std::string> keys;
    for (const SettingRow& row : everySetting())
        keys.insert(row.section + "/" + row.key);
    // These keys are in the fixture on purpose and belong to no setting. They cover two cases: an
    // unknown key inside a known section ("3d/Unknown3d") and a whole unknown section ("Sync",
    // "Plugins").
    const std::set<std::string> notTheProgramsOwn = {
        "Settings/FutureOption", "3d/Unknown3d", "Sync/Written by", "Sync/Count", "Plugins/Enabled", "Plugins/Name"};
    const QSettings reader(QString::fromStdString(kWrittenByTheProgram), QSettings::IniFormat);
    for (const QString& key : reader.allKeys())
        EXPECT_TRUE(keys.count(key.toStdString()) || notTheProgramsOwn.count(key.toStdString())) << key.toStdString();
}

// Saves straight after reading, with no setting changed in between, so a difference in the result
// comes from the reading or the writing itself.
TEST_F(SettingsFileOfTheProgram, ItIsWrittenBackByteForByteWithWhatItDoesNotKnow)
{
    readAsAtStart();
    ASSERT_TRUE(SaveSettings());
    const std::string earlier = readFile(kWrittenByTheProgram), written = readFile(path);
    std::vector<std::string> laterSettings;
    // Only lines for settings the fixture lacks may be left out of the comparison; order, spacing,
    // comments and unknown keys all count. The call also fills laterSettings.
    EXPECT_EQ(withoutLaterSettings(written, keysOf(earlier), laterSettings), earlier);
    // Printed even when the test passes, so that the lines left out of the comparison can be seen
    // in the log.
    for (const std::string& line : laterSettings)
        std::cout << "a setting the fixture's program did not have yet: " << line << "\n";

    // Opened on the saved file after the save. The named checks below say which promise broke when
    // the comparison above fails.
    const QSettings reader(QString::fromStdString(path), QSettings::IniFormat);
    EXPECT_EQ(reader.value("Settings/FutureOption").toString(), "kept as it was written");
    EXPECT_EQ(reader.value("3d/Unknown3d").toString(), "17");
    EXPECT_EQ(reader.value("Sync/Written by").toString(), "a newer version");
    EXPECT_EQ(reader.value("Plugins/Name").toString(), "left by another program");
    // Looks at the raw text because QSettings does not report comments; position 0 means that the
    // note is the very start of the file.
    EXPECT_EQ(written.rfind("; Kept by hand: a note the program does not read\n", 0), 0u) << "the note stays first";
    EXPECT_EQ(reader.value("Settings/DefaultTrackDirectory").toString().toStdString(), kTracksThere)
        << "the folder the user chose, for when its drive is back";
}

// Adds nothing to its base but a name for the suite. Each test writes its own file at path first
// and then calls readAsAtStart.
class AnEmptySettingsFile : public settings_test::SettingsOnAFile { };

// A settings write that cannot be made whole (a full disk, a file the user may not write: as root,
// this thread gives up its override of the permissions) is said with the system's reason, and the
// file stays as it was.
TEST_F(AnEmptySettingsFile, AWriteThatFailsIsSaidAndLeavesTheFileAsItWas)
{
    // Holds a comment and no key, so the settings take their defaults, while the text is still
    // distinct enough to show whether a failed save touched the file.
    testing_support::writeFile(path, "; the user's settings\n");
    readAsAtStart();
    const auto readOnly = std::filesystem::perms::owner_read;
    // Each case brings its own way to fail and the reason expected in the notice; the rest of the
    // message is the same for both and is checked in the loop.
    const struct {
        const char* name;
        std::function<bool()> save;
        std::string reason;
    } cases[] = {
        {"a full disk",
            [] {
                // Zero lets the write fail before its first byte. The injection is set on the
                // class, not on one writer, so it is put back to -1 before returning; otherwise it
                // would reach into the next case.
                port::SafeFileWriter::injectFailureAfterBytes(0);
                const bool saved = SaveSettings();
                port::SafeFileWriter::injectFailureAfterBytes(-1);
                return saved;
            },
            "No space left on device"},
        {"a read-only file",
            [&] {
                // The file is made read-only first, then the override is given up. The object
                // lives until SaveSettings has returned, and the rights are back when the lambda
                // ends.
                std::filesystem::permissions(path, readOnly);
                testing_support::WithoutPermissionOverride unprivileged;
                return SaveSettings();
            },
            "the file is read-only: Permission denied"},
    };
    // The order matters: the read-only case leaves the file read-only, and that would change the
    // reason in a case placed after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the notice of the case before, so that exactly one is expected each time.
        notices->clear();
        EXPECT_FALSE(c.save());
        ASSERT_EQ(notices->asked().size(), 1u);
        EXPECT_EQ(notices->asked()[0].prompt, "Error writing to \"" + path + "\": " + c.reason);
        EXPECT_EQ(readFile(path), "; the user's settings\n");
    }
    // Gives the owner the right to write back once the cases are done; reading was allowed
    // throughout, so the check of the content in the loop works without it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The proxy password's own file that the user may not write is refused as any read-only file is:
// the earlier password stays in it, the user is told why, and the new one is never put in the
// settings file in its place.
TEST_F(AnEmptySettingsFile, APasswordFileThatCannotBeWrittenIsSaidAndKeepsTheEarlierPassword)
{
    testing_support::writeFile(path, "");
    readAsAtStart();
    const std::string passwordFile = proxyPasswordPath(path);
    // The earlier password has to be stored while the file may still be written; only then is the
    // right to write taken away.
    ASSERT_TRUE(storeProxyPassword(path, "the earlier s3cret"));
    std::filesystem::permissions(passwordFile, std::filesystem::perms::owner_read);
    // Only the variable changes here. The save below is what tries to put it in the password's
    // file.
    ProxyPass = "the new s3cret";
    notices->clear();
    {
        // The inner braces end the loss of rights before the checks run. SaveSettings still gives
        // true: its result speaks for the settings file, and the failed password is reported
        // through the notice alone.
        testing_support::WithoutPermissionOverride unprivileged;
        EXPECT_TRUE(SaveSettings()) << "the settings file itself is written";
    }
    ASSERT_EQ(notices->asked().size(), 1u);
    EXPECT_EQ(notices->asked()[0].prompt,
        "Error writing to \"" + passwordFile + "\": the file is read-only: Permission denied");
    EXPECT_EQ(loadProxyPassword(path), "the earlier s3cret");
    // Both passwords contain "s3cret", so this one search shows that neither the earlier nor the
    // new one ended up in the settings file.
    EXPECT_EQ(readFile(path).find("s3cret"), std::string::npos);
    // A refused write must not leave a hidden file behind in the folder.
    EXPECT_EQ(testing_support::hiddenNamesIn(dir.path()), std::set<std::string>{});
    std::filesystem::permissions(
        passwordFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Checks each default in both directions: first in the variable after reading nothing, then as
// text in the file that the save makes.
TEST_F(AnEmptySettingsFile, GivesEverySettingItsDefaultAndWritesItOut)
{
    testing_support::writeFile(path, "");
    readAsAtStart();
    // An empty file is no error, and the default folders bring up no notice either.
    EXPECT_TRUE(notices->asked().empty());
    // Built from the two lists that give a default text for each row. everySetting would add rows
    // whose text is null.
    std::vector<SettingRow> rows = singleSettings();
    for (const SettingRow& row : layerPaths())
        rows.push_back(row);
    for (const SettingRow& row : rows) {
        SCOPED_TRACE("[" + row.section + "] " + row.key);
        EXPECT_TRUE(holdsText(row.variable, inDocuments(row.defaultText)));
    }

    ASSERT_TRUE(SaveSettings());
    const QSettings reader(QString::fromStdString(path), QSettings::IniFormat);
    for (const SettingRow& row : rows) {
        // The web pages are read only: a file names them where someone wrote them in.
        const std::optional<std::string> written =
            row.section == "Web" ? std::nullopt : std::optional<std::string>(inDocuments(row.defaultText));
        // Comparing optionals checks presence and text at once: a "Web" row passes only when its
        // key is absent, and "LayerPath2" only when its key is there with an empty value.
        EXPECT_EQ(readerValue(reader, row.section, row.key), written) << "[" << row.section << "] " << row.key;
    }
    // These keys have no row above, so their absence is checked by name.
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(reader.contains(QString("Settings/RecentSearches%1").arg(i))) << "no search, no key";
}

} // namespace
