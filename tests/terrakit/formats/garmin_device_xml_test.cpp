/*
 * Checks how the text of a Garmin device description becomes a DeviceFolders value, and how a
 * folder it names is kept within the device's volume. Small builders nest the XML: file() text
 * goes into dataType(), that into device(), and readDevice() parses the result from memory. The
 * later tests turn to a description on disk, to the check of a folder's text alone, and to the
 * check against symbolic links in a temporary volume.
 */
#include "terrakit/formats/garmin_device_xml.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/temp_dir.h"

using namespace terrakit;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Both arguments go in unescaped, so files can be several file() texts joined together.
std::string dataType(const std::string& name, const std::string& files)
{
    return "<DataType><Name>" + name + "</Name>" + files + "</DataType>\n";
}

// All three parameters are strings, so a swapped order still compiles. The path is pasted as it
// is; a row that needs an ampersand writes the entity itself.
std::string file(const std::string& direction, const std::string& extension, const std::string& path)
{
    return "<File><Specification><Identifier>x</Identifier></Specification><Location><Path>" + path +
        "</Path><FileExtension>" + extension + "</FileExtension></Location><TransferDirection>" + direction +
        "</TransferDirection></File>";
}

// An empty body still gives a complete document, which serves as the description without folders.
std::string device(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Device xmlns=\"http://www.garmin.com/xmlschemas/"
           "GarminDevice/v2\"><Model><Description>Edge</Description></Model><MassStorageMode>\n" +
        body + "</MassStorageMode></Device>\n";
}

// Takes folders by value, so the caller's object stays as it was and the returned copy shows what
// the reader changed. The check is not a fatal one because gtest allows those only in functions
// returning void.
DeviceFolders readDevice(const std::string& text, DeviceFolders folders = {})
{
    EXPECT_EQ(readGarminDeviceText(text, "GarminDevice.xml", folders), kOk);
    return folders;
}

TEST(GarminDeviceXml, FoldersByDirectionAndDataType)
{
    struct Row {
        const char* name;
        std::string body;
        // Filled by position: toDevice, fromDevice, both, kind.
        DeviceFolders expected;
    };
    // The kind follows the last file entry even when its folder is not taken: in the second row
    // Garmin/GPX stays, yet the TCX entry after it leaves kDeviceFileTcx, and an ignored absolute
    // folder still sets kDeviceFileGpx. The rows with fitnesshistory and fit also show that letter
    // case does not matter there.
    const Row rows[] = {
        {"one folder each way",
            dataType(
                "GPSData", file("InputToUnit", "GPX", "Garmin/NewFiles") + file("OutputFromUnit", "GPX", "Garmin/GPX")),
            {"Garmin/NewFiles", "Garmin/GPX", "", kDeviceFileGpx}},
        {"the first OutputFromUnit folder is kept",
            dataType("GPSData", file("OutputFromUnit", "GPX", "Garmin/GPX")) +
                dataType("FitnessActivities", file("OutputFromUnit", "TCX", "Garmin/Activities")),
            {"", "Garmin/GPX", "", kDeviceFileTcx}},
        {"unless the later data type is FitnessHistory",
            dataType("GPSData", file("OutputFromUnit", "GPX", "Garmin/GPX")) +
                dataType("fitnesshistory", file("OutputFromUnit", "TCX", "Garmin/History")),
            {"", "Garmin/History", "", kDeviceFileTcx}},
        {"courses replace the folder sent to the device",
            dataType("GPSData", file("InputToUnit", "GPX", "Garmin/NewFiles")) +
                dataType("FitnessCourses", file("InputToUnit", "TCX", "Garmin/Courses")),
            {"Garmin/Courses", "", "", kDeviceFileTcx}},
        {"FIT counts only within FIT_TYPE_4",
            dataType("FIT_TYPE_4", file("OutputFromUnit", "fit", "Garmin/Activities")) +
                dataType("FIT_TYPE_6", file("InputToUnit", "FIT", "Garmin/Courses")),
            {"", "Garmin/Activities", "", kDeviceFileFit}},
        {"InputOutput fills the both-ways folder", dataType("GPSData", file("InputOutput", "GPX", "Garmin/GPX")),
            {"", "", "Garmin/GPX", kDeviceFileGpx}},
        {"backslashes become slashes", dataType("GPSData", file("OutputFromUnit", "GPX", "Garmin\\GPX\\Saved")),
            {"", "Garmin/GPX/Saved", "", kDeviceFileGpx}},
        {"entities are decoded", dataType("GPSData", file("OutputFromUnit", "GPX", "Tracks &amp; Routes")),
            {"", "Tracks & Routes", "", kDeviceFileGpx}},
        {"an absolute folder is ignored", dataType("GPSData", file("OutputFromUnit", "GPX", "/etc")),
            {"", "", "", kDeviceFileGpx}},
        {"a folder climbing out is ignored", dataType("GPSData", file("OutputFromUnit", "GPX", "Garmin/../../home")),
            {"", "", "", kDeviceFileGpx}},
        {"an unknown extension names no folder", dataType("GPSData", file("OutputFromUnit", "IMG", "Garmin/Maps")),
            {"", "", "", kDeviceFileUnknown}},
    };
    for (const Row& row : rows) {
        const DeviceFolders got = readDevice(device(row.body));
        EXPECT_EQ(got.toDevice, row.expected.toDevice) << row.name;
        EXPECT_EQ(got.fromDevice, row.expected.fromDevice) << row.name;
        EXPECT_EQ(got.both, row.expected.both) << row.name;
        EXPECT_EQ(got.kind, row.expected.kind) << row.name;
    }
}

TEST(GarminDeviceXml, FileWithoutFoldersKeepsTheCallersValues)
{
    // All four fields hold something other than empty, so a reader that reset one of them would be
    // noticed.
    const DeviceFolders earlier{"in", "out", "both", kDeviceFileTcx};
    const DeviceFolders got = readDevice(device(""), earlier);
    EXPECT_EQ(got.toDevice, "in");
    EXPECT_EQ(got.fromDevice, "out");
    EXPECT_EQ(got.both, "both");
    EXPECT_EQ(got.kind, kDeviceFileTcx);
}

TEST(GarminDeviceXml, ReadsTheFileOrFails)
{
    TempDir dir;
    writeFile(dir.file("GarminDevice.xml"), device(dataType("GPSData", file("OutputFromUnit", "GPX", "Garmin/GPX"))));
    DeviceFolders folders;
    ASSERT_EQ(readGarminDeviceXML(dir.file("GarminDevice.xml"), folders), kOk);
    EXPECT_EQ(folders.fromDevice, "Garmin/GPX");
    EXPECT_EQ(readGarminDeviceXML(dir.file("missing.xml"), folders), kFailed);
    EXPECT_EQ(readGarminDeviceXML(dir.path(), folders), kFailed) << "a folder is not a file";
}

TEST(GarminDeviceXml, RelativeFolderText)
{
    struct Row {
        const char* text;
        // No value means the folder is refused. An empty string is an accepted answer, which the
        // next test resolves to the volume root.
        std::optional<std::string> expected;
    };
    // Only a whole path component of two dots is refused, so ..hidden passes, while Garmin/..
    // fails although it would end at the root itself. Backslashes count as separators in these
    // checks too, hence the refusal of \Garmin.
    const Row rows[] = {
        {"Garmin/GPX", "Garmin/GPX"},
        {"Garmin\\GPX", "Garmin/GPX"},
        {"", ""},
        {"./Garmin", "./Garmin"},
        {"Garmin/..hidden", "Garmin/..hidden"},
        {"/etc", std::nullopt},
        {"\\Garmin", std::nullopt},
        {"C:\\Garmin", std::nullopt},
        {"..", std::nullopt},
        {"Garmin/..", std::nullopt},
        {"Garmin\\..\\..\\x", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(relativeDeviceFolder(row.text), row.expected) << row.text;
}

TEST(GarminDeviceXml, FoldersStayUnderTheVolumeRoot)
{
    namespace fs = std::filesystem;
    // A real folder elsewhere, so that the Escape link is refused for where it leads and not
    // because its target is missing.
    TempDir outside;
    TempDir volume;
    // The accepted results are resolved paths. Without canonical() the expected ones would differ
    // wherever the temporary folder is itself reached through a link.
    const std::string root = fs::canonical(volume.path()).string();
    fs::create_directories(root + "/Garmin/GPX");
    fs::create_symlink(outside.path(), root + "/Garmin/Escape");
    fs::create_symlink(root + "/Garmin/GPX", root + "/Garmin/Inside");
    // The target would lie under the root but does not exist, unlike the targets of the two links
    // above.
    fs::create_symlink(root + "/nowhere", root + "/Garmin/Dangling");
    struct Row {
        const char* folder;
        std::optional<std::string> expected;
    };
    // A missing plain folder is accepted, but a path through a dangling link is not. Garmin/Inside
    // comes back as the folder the link leads to, not as the link's own name.
    const Row rows[] = {
        {"Garmin/GPX", root + "/Garmin/GPX"},
        {"Garmin\\GPX", root + "/Garmin/GPX"},
        {"Garmin/NewFiles", root + "/Garmin/NewFiles"}, // not made yet
        {"Garmin/Inside", root + "/Garmin/GPX"},
        {"", root},
        {"Garmin/Escape", std::nullopt},
        {"Garmin/Escape/deeper", std::nullopt},
        {"Garmin/Dangling/x", std::nullopt},
        {"../x", std::nullopt},
        {"/tmp", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(deviceFolderUnder(volume.path(), row.folder), row.expected) << row.folder;
    // The folder text is harmless here; the root that does not exist is what leaves no result.
    EXPECT_EQ(deviceFolderUnder(volume.file("no-such-root"), "Garmin"), std::nullopt);
}

} // namespace
