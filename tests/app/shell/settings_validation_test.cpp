// The ranges the settings are kept in: each check at both ends of its range, one step beyond each
// end and, for reals, a value that is no number; a second check changes nothing; and a settings
// file of values out of range or no numbers at all gives the checked values, as at start.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "tests/app/shell/settings_on_a_file.h"
#include "tests/support/temp_dir.h"

#include "app/shell/list_columns.h"
#include "app/shell/receiver_kinds.h"

namespace {

using namespace mapwright;
using settings_test::holdsNumber;
using settings_test::setNumber;
using settings_test::SettingRef;

// A NaN compares false with every number, so a check written only as "below the low end or above
// the high end" would let it through. The rows with this value show that each real setting they
// name still ends up with a usable number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity is ordered, unlike NaN, so a check can still tell which end it lies beyond. The
// AthleteAge rows show the difference: minus infinity gives 1, plus infinity gives 120, but NaN
// gives 30.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The next value of the type past the number, away from it towards the target.
double stepFrom(double number, double toward) { return std::nextafter(number, toward); }
// A float setting needs a step of float size. The next double after 30 rounds back to 30 when
// stored in a float, so the row would test the end itself and not the value beyond it. The result
// is widened to double without loss, and storing it in a float gives the same value again.
double floatStepFrom(float number, float toward) { return std::nextafterf(number, toward); }

// A setting given a value, and what it holds after the check.
struct CheckRow {
    // Serves only to label a failing row; nothing is looked up by it, so it has to be kept in step
    // with the variable by hand.
    const char* setting;
    // Refers to the global variable itself, so a write through it is what ValidateSettings() then
    // sees. It is built from the addresses of variables of different types, which lets one table
    // hold them all.
    SettingRef variable;
    // One double carries the values of every setting, and the whole numbers in the table fit it
    // exactly. Ends such as 0.05f are written as floats because the double 0.05 is a slightly
    // different number from the one a float setting can hold.
    double value;
    // For a value within the range this is the value itself. Beyond it there are two outcomes, and
    // each setting has its own: the nearest end, as with NumThreads, where 75 gives 50, or a fixed
    // default, as with NumberOfVertices, where both 4999 and 500001 give 40000.
    double checked;
};

// Every check, each at its edges. A real that is no number lies outside every range.
const std::vector<CheckRow>& checkRows()
{
    // Some ranges are not closed at both ends. UTMPositionX takes the first double above -1e9 but
    // not -1e9 itself, and MapZoom takes the smallest double above 0 but not 0. ForceDownload
    // keeps -1, while 2 is cut to 1. A default can depend on the element: column 5 falls back to
    // position 5, and the file test below expects 3 for column 3. A new setting needs a row for
    // each end it is checked at and one for the first value beyond it.
    static const std::vector<CheckRow> rows = {
        {"GPSPort", &GPSPort, 1, 1},
        {"GPSPort", &GPSPort, 32, 32},
        {"GPSPort", &GPSPort, 0, 1},
        {"GPSPort", &GPSPort, 33, 1},
        {"GPSType", &GPSType, 0, 0},
        // The last receiver kind's number, whichever row is last.
        {"GPSType", &GPSType, kLastReceiverKind, kLastReceiverKind},
        {"GPSType", &GPSType, -1, 1},
        {"GPSType", &GPSType, kLastReceiverKind + 1, 1},
        {"CoordinateType", &CoordinateType, 0, 0},
        {"CoordinateType", &CoordinateType, 4, 4},
        {"CoordinateType", &CoordinateType, -1, 1},
        {"CoordinateType", &CoordinateType, 5, 1},
        {"DatumIndex", &DatumIndex, 1, 1},
        {"DatumIndex", &DatumIndex, 14, 14},
        {"DatumIndex", &DatumIndex, 0, 1},
        {"DatumIndex", &DatumIndex, 15, 1},
        {"SystemMemoryUsage", &SystemMemoryUsage, 1, 1},
        {"SystemMemoryUsage", &SystemMemoryUsage, 90, 90},
        {"SystemMemoryUsage", &SystemMemoryUsage, 0, 15},
        {"SystemMemoryUsage", &SystemMemoryUsage, 91, 15},
        {"ProfileType", &ProfileType, 0, 0},
        {"ProfileType", &ProfileType, 4, 4},
        {"ProfileType", &ProfileType, -1, 0},
        {"ProfileType", &ProfileType, 5, 0},
        {"ProfileXAxis", &ProfileXAxis, 1, 1},
        {"ProfileXAxis", &ProfileXAxis, -1, 0},
        {"ProfileXAxis", &ProfileXAxis, 2, 0},
        {"ProfileYAxis", &ProfileYAxis, 6, 6},
        {"ProfileYAxis", &ProfileYAxis, 7, 7},
        {"ProfileYAxis", &ProfileYAxis, -1, 0},
        {"ProfileYAxis", &ProfileYAxis, 8, 0},
        {"ZoomLimit", &ZoomLimit, 0.0, 0.0},
        {"ZoomLimit", &ZoomLimit, 1.0, 1.0},
        {"ZoomLimit", &ZoomLimit, stepFrom(0.0, -1), 0.36},
        {"ZoomLimit", &ZoomLimit, stepFrom(1.0, 2), 0.36},
        {"ZoomLimit", &ZoomLimit, 1.01, 0.36},
        {"ZoomLimit", &ZoomLimit, kNaN, 0.36},
        {"ZoomAmount", &ZoomAmount, 0.1, 0.1},
        {"ZoomAmount", &ZoomAmount, 2.0, 2.0},
        {"ZoomAmount", &ZoomAmount, stepFrom(0.1, 0), 0.5},
        {"ZoomAmount", &ZoomAmount, stepFrom(2.0, 3), 0.5},
        {"ZoomAmount", &ZoomAmount, kNaN, 0.5},
        {"ActiveTileSetsA", &ActiveTileSetsA, 1, 1},
        {"ActiveTileSetsA", &ActiveTileSetsA, 0, 66977792},
        {"ActiveTileSetsA", &ActiveTileSetsA, -1, 66977792},
        {"AlphaBlendValue", &AlphaBlendValue, 0.0, 0.0},
        {"AlphaBlendValue", &AlphaBlendValue, 1.0, 1.0},
        {"AlphaBlendValue", &AlphaBlendValue, stepFrom(0.0, -1), 0.0},
        {"AlphaBlendValue", &AlphaBlendValue, -0.2, 0.0},
        {"AlphaBlendValue", &AlphaBlendValue, stepFrom(1.0, 2), 1.0},
        {"AlphaBlendValue", &AlphaBlendValue, 1.5, 1.0},
        {"AlphaBlendValue", &AlphaBlendValue, kNaN, 0.0},
        {"BreakTrackSegs", &BreakTrackSegs, 0, 0},
        {"BreakTrackSegs", &BreakTrackSegs, 1, 1},
        {"BreakTrackSegs", &BreakTrackSegs, -1, 0},
        {"BreakTrackSegs", &BreakTrackSegs, 2, 1},
        {"ReverseMouseWheel", &ReverseMouseWheel, 0, 0},
        {"ReverseMouseWheel", &ReverseMouseWheel, 1, 1},
        {"ReverseMouseWheel", &ReverseMouseWheel, -1, 0},
        {"ReverseMouseWheel", &ReverseMouseWheel, 2, 1},
        {"Units", &Units, 0, 0},
        {"Units", &Units, 2, 2},
        {"Units", &Units, -1, 0},
        {"Units", &Units, 3, 0},
        {"PositionHeight", &PositionHeight, 6000, 6000},
        {"PositionHeight", &PositionHeight, 5999, 6000},
        {"PositionWidth", &PositionWidth, 6000, 6000},
        {"PositionWidth", &PositionWidth, 5999, 6000},
        {"UTMPositionX", &UTMPositionX, stepFrom(-1e9, 0), stepFrom(-1e9, 0)},
        {"UTMPositionX", &UTMPositionX, -1e9, 718255},
        {"UTMPositionX", &UTMPositionX, kNaN, 718255},
        {"UTMPositionY", &UTMPositionY, stepFrom(-1e9, 0), stepFrom(-1e9, 0)},
        {"UTMPositionY", &UTMPositionY, -1e9, 1203159},
        {"UTMPositionY", &UTMPositionY, kNaN, 1203159},
        {"MapZone", &MapZone, 1, 1},
        {"MapZone", &MapZone, 60, 60},
        {"MapZone", &MapZone, 0, 25},
        {"MapZone", &MapZone, 61, 25},
        {"CurrentTileSet", &CurrentTileSet, 0, 0},
        {"CurrentTileSet", &CurrentTileSet, 3999, 3999},
        {"CurrentTileSet", &CurrentTileSet, -1, 21},
        {"CurrentTileSet", &CurrentTileSet, 4000, 21},
        {"ListColumns[5].pos", &ListColumns[5].pos, 1, 1},
        {"ListColumns[5].pos", &ListColumns[5].pos, 24, 24},
        {"ListColumns[5].pos", &ListColumns[5].pos, 0, 5},
        {"ListColumns[5].pos", &ListColumns[5].pos, 25, 5},
        {"MapZoom", &MapZoom, stepFrom(0.0, 1), stepFrom(0.0, 1)},
        {"MapZoom", &MapZoom, 0.0, 25000},
        {"MapZoom", &MapZoom, kNaN, 25000},
        {"ProxyPort", &ProxyPort, 1, 1},
        {"ProxyPort", &ProxyPort, 65535, 65535},
        {"ProxyPort", &ProxyPort, 0, 1080},
        {"ProxyPort", &ProxyPort, 65536, 1080},
        {"NumThreads", &NumThreads, 1, 1},
        {"NumThreads", &NumThreads, 50, 50},
        {"NumThreads", &NumThreads, 0, 1},
        {"NumThreads", &NumThreads, 51, 50},
        {"NumThreads", &NumThreads, 75, 50},
        {"Timeout", &Timeout, 5, 5},
        {"Timeout", &Timeout, 30, 30},
        {"Timeout", &Timeout, 4, 5},
        {"Timeout", &Timeout, 2, 5},
        {"Timeout", &Timeout, 31, 30},
        {"Timeout", &Timeout, 45, 30},
        {"NumberOfVertices", &NumberOfVertices, 5000, 5000},
        {"NumberOfVertices", &NumberOfVertices, 500000, 500000},
        {"NumberOfVertices", &NumberOfVertices, 4999, 40000},
        {"NumberOfVertices", &NumberOfVertices, 500001, 40000},
        {"MinUnitSize", &MinUnitSize, 0.05f, 0.05f},
        {"MinUnitSize", &MinUnitSize, 30, 30},
        {"MinUnitSize", &MinUnitSize, floatStepFrom(0.05f, 0), 4},
        {"MinUnitSize", &MinUnitSize, 0.04, 4},
        {"MinUnitSize", &MinUnitSize, floatStepFrom(30, 31), 4},
        {"MinUnitSize", &MinUnitSize, 31, 4},
        {"MinUnitSize", &MinUnitSize, kNaN, 4},
        {"TextureRatio", &TextureRatio, 0.05f, 0.05f},
        {"TextureRatio", &TextureRatio, 30, 30},
        {"TextureRatio", &TextureRatio, floatStepFrom(0.05f, 0), 1},
        {"TextureRatio", &TextureRatio, floatStepFrom(30, 31), 1},
        {"TextureRatio", &TextureRatio, kNaN, 1},
        {"ForceDownload", &ForceDownload, 1, 1},
        {"ForceDownload", &ForceDownload, 0, 0},
        {"ForceDownload", &ForceDownload, -1, -1},
        {"ForceDownload", &ForceDownload, 2, 1},
        {"Interpolation3d", &Interpolation3d, 0, 0},
        {"Interpolation3d", &Interpolation3d, 3, 3},
        {"Interpolation3d", &Interpolation3d, -1, 0},
        {"Interpolation3d", &Interpolation3d, 4, 0},
        {"VerticalExaggeration", &VerticalExaggeration, 0, 0},
        {"VerticalExaggeration", &VerticalExaggeration, 8, 8},
        {"VerticalExaggeration", &VerticalExaggeration, floatStepFrom(0, -1), 2},
        {"VerticalExaggeration", &VerticalExaggeration, -1, 2},
        {"VerticalExaggeration", &VerticalExaggeration, floatStepFrom(8, 9), 2},
        {"VerticalExaggeration", &VerticalExaggeration, kNaN, 2},
        {"DEMCacheSize", &DEMCacheSize, 5, 5},
        {"DEMCacheSize", &DEMCacheSize, 200, 200},
        {"DEMCacheSize", &DEMCacheSize, 4, 5},
        {"DEMCacheSize", &DEMCacheSize, 201, 5},
        {"AthleteAge", &AthleteAge, 1, 1},
        {"AthleteAge", &AthleteAge, 120, 120},
        {"AthleteAge", &AthleteAge, floatStepFrom(1, 0), 1},
        {"AthleteAge", &AthleteAge, floatStepFrom(120, 121), 120},
        {"AthleteAge", &AthleteAge, -kInfinity, 1},
        {"AthleteAge", &AthleteAge, kInfinity, 120},
        {"AthleteAge", &AthleteAge, kNaN, 30},
        {"AthleteHeight", &AthleteHeight, 0.5, 0.5},
        {"AthleteHeight", &AthleteHeight, 3, 3},
        {"AthleteHeight", &AthleteHeight, floatStepFrom(0.5f, 0), 0.5},
        {"AthleteHeight", &AthleteHeight, floatStepFrom(3, 4), 3},
        {"AthleteHeight", &AthleteHeight, kNaN, 1.903f},
        {"AthleteWeight", &AthleteWeight, 20, 20},
        {"AthleteWeight", &AthleteWeight, 300, 300},
        {"AthleteWeight", &AthleteWeight, floatStepFrom(20, 0), 20},
        {"AthleteWeight", &AthleteWeight, floatStepFrom(300, 301), 300},
        {"AthleteWeight", &AthleteWeight, kNaN, 99},
        {"ThresholdDist", &ThresholdDist, 0.1f, 0.1f},
        {"ThresholdDist", &ThresholdDist, 200, 200},
        {"ThresholdDist", &ThresholdDist, floatStepFrom(0.1f, 0), 0.1f},
        {"ThresholdDist", &ThresholdDist, floatStepFrom(200, 201), 200},
        {"ThresholdDist", &ThresholdDist, kNaN, 10},
        {"ThresholdSlope", &ThresholdSlope, 0, 0},
        {"ThresholdSlope", &ThresholdSlope, 0.5, 0.5},
        {"ThresholdSlope", &ThresholdSlope, floatStepFrom(0, -1), 0},
        {"ThresholdSlope", &ThresholdSlope, floatStepFrom(0.5f, 1), 0.5},
        {"ThresholdSlope", &ThresholdSlope, kNaN, 0},
        {"ThresholdTime", &ThresholdTime, 1, 1},
        {"ThresholdTime", &ThresholdTime, 86399, 86399},
        {"ThresholdTime", &ThresholdTime, stepFrom(1, 0), 1},
        {"ThresholdTime", &ThresholdTime, stepFrom(86399, 86400), 86399},
        {"ThresholdTime", &ThresholdTime, kNaN, 2400},
        {"MinGenEle", &MinGenEle, -11000, -11000},
        {"MinGenEle", &MinGenEle, stepFrom(-11000, -12000), -11000},
        {"MinGenEle", &MinGenEle, kNaN, 0},
        {"MaxGenEle", &MaxGenEle, 9000, 9000},
        {"MaxGenEle", &MaxGenEle, stepFrom(9000, 10000), 9000},
        {"MaxGenEle", &MaxGenEle, kNaN, 2000},
        {"NudgeX", &NudgeX, -32768, -32768},
        {"NudgeX", &NudgeX, -32769, 0},
        {"NudgeY", &NudgeY, 32767, 32767},
        {"NudgeY", &NudgeY, 32768, 0},
        {"CNudgeX", &CNudgeX, 40000, 0},
        {"CNudgeY", &CNudgeY, -40000, 0},
    };
    // The table is built on the first call and lives until the program ends, so the reference
    // stays good for every caller.
    return rows;
}

// std::to_string prints six decimals, so a value one step beyond an end reads like the end:
// ZoomLimit at 1.0 and at the next double both show as "ZoomLimit = 1.000000". Look at the
// expected value to tell such rows apart.
std::string rowName(const CheckRow& row) { return std::string(row.setting) + " = " + std::to_string(row.value); }

// Adds nothing to its base but a suite name. The settings are global variables shared by all the
// tests, so each test here puts them in a known state first, either by a reset or by reading a
// file it has just written.
class SettingsValidation : public settings_test::SettingsOnAFile { };

// Works on the variables directly and reads no settings file, so a failure here points at
// ValidateSettings() or the table and not at the parsing of a file.
TEST_F(SettingsValidation, EachCheckKeepsItsEndsPutsBackWhatLiesBeyondAndASecondChangesNothing)
{
    for (const CheckRow& row : checkRows()) {
        SCOPED_TRACE(rowName(row));
        // ValidateSettings() goes over all the settings, not just the one in this row. Without the
        // reset, values left by earlier rows would take part in the check, and the result would
        // depend on the order of the table.
        ResetSettingVariables();
        setNumber(row.variable, row.value);
        ValidateSettings();
        // EXPECT and not ASSERT, so one wrong range does not hide the rows after it.
        EXPECT_TRUE(holdsNumber(row.variable, row.checked)) << "holds " << settings_test::shown(row.variable);
        // The result is kept as text, which one string can do for a setting of any type. It also
        // lets a NaN be compared with itself, which as a number would count as a change.
        const std::string once = settings_test::shown(row.variable);
        // A repaired value has to be one that the check then leaves alone. This would catch, for
        // example, a repair that moves again once another setting has been corrected in the first
        // pass.
        ValidateSettings();
        EXPECT_EQ(settings_test::shown(row.variable), once) << "a second check";
    }
}

// A line of a settings file and the value its setting holds once read and checked.
struct FileRow {
    // Written without brackets. Rows of one section have to stand together, since the loop that
    // builds the file starts a new header whenever this changes.
    const char* section;
    // The key is the one used in the file and may differ from the variable's name: "Datum" fills
    // DatumIndex and "pos3" fills ListColumns[3].pos.
    const char* line;
    SettingRef variable;
    // The outcome of reading and checking together, so it can differ from the check table.
    // GPSType=abc ends as 0, a kind the check accepts, though the check itself replaces a bad kind
    // with 1. Likewise MinUnitSize ends as 10 here, not 4.
    double checked;
};

TEST_F(SettingsValidation, AFileOfValuesOutOfRangeOrNoNumbersGivesTheCheckedValues)
{
    // Several rows pin down how text becomes a number, before any range applies. Halves go to the
    // even neighbour: 2.5 gives 2, while 3.5 gives 4 and 171.5 gives 172. Icon keeps only the low
    // 16 bits, 70000 - 65536 = 4464, whereas BatchWMS holds 70000 in full. NudgeX does not wrap:
    // 40000 gives 0. A comma is taken as a decimal point, so "0,5" gives 0.5.
    const FileRow rows[] = {
        {"Settings", "GPSPort=99", &GPSPort, 1},
        {"Settings", "GPSType=abc", &GPSType, 0},
        {"Settings", "CoordinateType=7", &CoordinateType, 1},
        {"Settings", "Datum=-4", &DatumIndex, 1},
        {"Settings", "SystemMemoryUsage=200", &SystemMemoryUsage, 15},
        {"Settings", "Icon=70000", &Icon, 4464},
        {"Settings", "BatchWMS=70000", &BatchWMS, 70000},
        {"Settings", "Grid Setting=2.5", &GridSetting, 2},
        {"Settings", "LL Grid Setting=3.5", &LLGridSetting, 4},
        {"Settings", "Arrow Interval=171.5", &ArrowInterval, 172},
        {"Settings", "NewComboTileset1=1e300", &NewComboTileset1, 2050},
        {"Settings", "ZoomLimit=1.5", &ZoomLimit, 0.36},
        {"Settings", "ZoomAmount=abc", &ZoomAmount, 0.5},
        {"Settings", "MinGenEle=-20000", &MinGenEle, -11000},
        {"Settings", "MaxGenEle=1e6", &MaxGenEle, 9000},
        {"Settings", "ActiveTileSetsA=-5", &ActiveTileSetsA, 66977792},
        {"Settings", "AlphaBlendValue=nan", &AlphaBlendValue, 0},
        {"Settings", "BreakTrackSegs=7", &BreakTrackSegs, 1},
        {"Settings", "ReverseMouseWheel=-3", &ReverseMouseWheel, 0},
        {"Settings", "Units=9", &Units, 0},
        {"Position", "Height=100", &PositionHeight, 6000},
        {"Position", "Width=abc", &PositionWidth, 6000},
        {"Map State", "UTM Position X=-2e9", &UTMPositionX, 718255},
        {"Map State", "UTM Position Y=nan", &UTMPositionY, 1203159},
        {"Map State", "Zone=0", &MapZone, 25},
        {"Map State", "TileSet=4000", &CurrentTileSet, 21},
        {"Map State", "Zoom=nan", &MapZoom, 25000},
        {"Nudge", "NudgeX=40000", &NudgeX, 0},
        {"Nudge", "NudgeY=1e300", &NudgeY, 0},
        {"Nudge", "CNudgeX=-7e4", &CNudgeX, 0},
        {"ListViewNew", "pos3=99", &ListColumns[3].pos, 3},
        {"Network", "Proxy Port=70000", &ProxyPort, 1080},
        {"Network", "NumThreads=abc", &NumThreads, 1},
        {"Network", "Timeout=999", &Timeout, 30},
        {"3d", "Number of Vertices=1", &NumberOfVertices, 40000},
        {"3d", "Min Unit Size=abc", &MinUnitSize, 10},
        {"3d", "Texture Ratio=0,5", &TextureRatio, 0.5},
        {"3d", "Force Download=3", &ForceDownload, 1},
        {"3d", "Interpolation=9", &Interpolation3d, 0},
        {"3d", "Vertical Exaggeration=-2", &VerticalExaggeration, 2},
        {"3d", "DEM Cache Size=0", &DEMCacheSize, 5},
        {"Athlete", "Age=-5", &AthleteAge, 1},
        {"Athlete", "Height=nan", &AthleteHeight, 1.903f},
        {"Athlete", "Weight=1e9", &AthleteWeight, 300},
        {"Athlete", "ThresholdDist=inf", &ThresholdDist, 200},
        {"Athlete", "ThresholdSlope=-1", &ThresholdSlope, 0},
        {"Athlete", "ThresholdTime=abc", &ThresholdTime, 2400},
    };
    std::string file, section;
    for (const FileRow& row : rows) {
        // Compares the text, as one side is a std::string. The statement below both writes the new
        // header and remembers its name, so following rows of the same section add only their own
        // line.
        if (row.section != section)
            file += "[" + (section = row.section) + "]\r\n";
        file += std::string(row.line) + "\r\n";
    }
    testing_support::writeFile(path, file);
    // ValidateSettings() is not called here: the expected values hold only if reading as at start
    // also runs the checks.
    readAsAtStart();
    // The file is read once with all the rows in it, so this also shows that one bad line does not
    // disturb the settings read from the others.
    for (const FileRow& row : rows)
        EXPECT_TRUE(holdsNumber(row.variable, row.checked))
            << "[" << row.section << "] " << row.line << " holds " << settings_test::shown(row.variable);
}

// The relief colours' range is read as the relief window takes it, lowest first: a pair of ends
// that is reversed once each end is checked on its own gives way to the default range.
TEST_F(SettingsValidation, AReversedReliefRangeInTheFileGivesWayToTheDefaultRange)
{
    // In the second row both ends are within their own limits and only their order is wrong, yet
    // both are replaced, not just one. In the third, -inf becomes -11000 and nan becomes 2000,
    // which are in order and stay. The last shows that equal ends do not count as reversed.
    const struct {
        const char* lines;
        double lowest, highest;
    } rows[] = {
        {"MinGenEle=nan\r\nMaxGenEle=-inf\r\n", 0, 2000},
        {"MinGenEle=3000\r\nMaxGenEle=1000\r\n", 0, 2000},
        {"MinGenEle=-inf\r\nMaxGenEle=nan\r\n", -11000, 2000},
        {"MinGenEle=1000\r\nMaxGenEle=1000\r\n", 1000, 1000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lines);
        testing_support::writeFile(path, std::string("[Settings]\r\n") + row.lines);
        readAsAtStart();
        // Exact comparison is sound here, because the expected ends are whole numbers that a
        // double holds without rounding.
        EXPECT_EQ(MinGenEle, row.lowest);
        EXPECT_EQ(MaxGenEle, row.highest);
    }
}

// A zoom of either infinity is no zoom: the map would turn it into pixel counts that are no numbers.
TEST_F(SettingsValidation, AZoomOfEitherInfinityInTheFileGivesWayToTheDefault)
{
    // Plus infinity is the telling case: it is greater than 0, so a check of the lower end alone
    // would keep it. 1e400 is beyond the largest double, about 1.8e308, so a number written with
    // ordinary digits has to be turned away like the word "inf".
    for (const char* line : {"Zoom=inf", "Zoom=-inf", "Zoom=1e400"}) {
        SCOPED_TRACE(line);
        testing_support::writeFile(path, std::string("[Map State]\r\n") + line + "\r\n");
        readAsAtStart();
        // The same default that the check table expects for a zoom of 0 or NaN.
        EXPECT_EQ(MapZoom, 25000);
    }
}

} // namespace
