// Files that are not what their name says, and files cut short, opened and saved through the
// dispatch interface as the host does: the user's bytes stay as they were unless the user agrees.
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "platform/port/read_note.h"
#include "platform/port/safe_file.h"

#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/model/damaged_file_backup.h"

#include "tests/terrakit/control/control_methods_files_host.h"
#include "tests/terrakit/formats/format_fixtures.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace {

// The methods are called by their dispatch numbers, without a lookup by name.
constexpr com::DISPID kAddTrack = 87, kSaveLayer = 29, kRemoveTrack = 8;

// Opens, saves and removes files by dispatch call and checks four things after each: the answer,
// the layer list, the message boxes and the log. The base fixture supplies the host and the
// temporary folder; this one adds a log file in that folder, because the tests look for exact log
// lines.
class DamagedFiles : public filetest::FileMethodsHost {
protected:
    void SetUp() override
    {
        FileMethodsHost::SetUp();
        // No tracks folder is set: copies go beside the file.
        setDamagedFileBackupFolder("");
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
    }
    void TearDown() override
    {
        // The log lies in the base fixture's folder, so it is closed before the base is torn down.
        closeLogFile();
        FileMethodsHost::TearDown();
    }

    // A failed dispatch call is reported as a test failure here, so the returned value is the
    // method's own answer, such as kFailed or kSaveDeclined.
    int16_t callI2(com::DISPID id, std::vector<Variant> args)
    {
        com::ScopedVariant result;
        EXPECT_EQ(host.call(id, std::move(args), result.get()), com::S_OK);
        return result->i2;
    }
    int16_t addTrack(const std::string& path)
    {
        Bstr file(path);
        return callI2(kAddTrack, {file.arg(), Variant::fromI2(0), Variant::fromI2(0)});
    }
    // Save Selected Files and Save All Files save a file under its own name; Save As names another.
    int16_t save(const std::string& path, const std::string& newName = "")
    {
        Bstr file(path), target(newName);
        return callI2(kSaveLayer, {file.arg(), target.arg()});
    }
    // Logging is suspended while the file is read and resumed before returning, so calls made
    // after a check are logged as well. The text is the whole log, not just the lines added since
    // the last call.
    std::string log()
    {
        suspendLogFile();
        std::string text = shelltest::readFile(dir_.file("Mapwright.log"));
        EXPECT_TRUE(resumeLogFile());
        return text;
    }
};

TEST_F(DamagedFiles, FilesThatAreNoGpxAreRefusedAndNeverWritten)
{
    // Opening and closing the stream leaves a file of zero bytes, which has its own message in the
    // table below.
    std::ofstream(dir_.file("empty.gpx")).close();
    const struct {
        std::string path;
        std::string logged;
    } cases[] = {
        {fixture("picture-named.gpx"), "not a GPX document: no <gpx> element in '%s'"},
        {fixture("notes-named.gpx"), "not a GPX document: no <gpx> element in '%s'"},
        {dir_.file("empty.gpx"), "not a GPX document: '%s' is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string before = shelltest::readFile(c.path);
        EXPECT_EQ(addTrack(c.path), kFailed);
        EXPECT_EQ(findLayerByPath(c.path.c_str()), -1) << "nothing is listed";
        EXPECT_EQ(stream(), "") << "the host hears of no layer";
        EXPECT_EQ(save(c.path), kFailed) << "there is no layer to save";
        // Naming the file as its own target must not get round the missing layer.
        EXPECT_EQ(save(c.path, c.path), kFailed);
        // One refused open and two refused saves have run by now; none may have changed a byte.
        EXPECT_EQ(shelltest::readFile(c.path), before);
        std::string line = c.logged;
        // Puts the path in place of the two characters of the placeholder, wherever it stands in
        // the message.
        line.replace(line.find("%s"), 2, c.path);
        EXPECT_NE(log().find("readTrack_GPX: " + line + "\n"), std::string::npos) << line;
    }
    EXPECT_TRUE(layers.empty());
}

// FIT files opened as the host opens them (made by tests/terrakit/formats/data/fit/
// make_fit_fixtures.py): a damaged one is refused and leaves the host its reason; one without
// positions, a wrist heart-rate recording, is listed with an empty track and the user is told why
// it shows nothing.
TEST_F(DamagedFiles, FitFilesThatShowNothingSayWhy)
{
    // The note is what the engine keeps for the host after an open, and the box is what it shows
    // itself. An empty box text means that no box may appear.
    const struct {
        const char* name;
        int16_t result;
        std::string note, box;
    } cases[] = {
        {"bad-crc.fit", kFailed, "The file is damaged: its check sum does not match its contents.", ""},
        {"unknown-base-type.fit", kFailed, "The file is damaged: it cannot be decoded from byte 127 on.", ""},
        {"heart-rate-without-positions.fit", kOk, "The file holds no positions: none of its 4 recorded points has one.",
            "\"%s\" shows nothing on the map. The file holds no positions: none of its 4 recorded points has one."},
        {"ten-records-14-byte-header.fit", kOk, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file(c.name);
        // Works on a copy in the test's own folder, so the fixture stays as it is.
        std::filesystem::copy_file(testing_support::kFitFixtures / c.name, path);
        // The boxes add up over the cases; clearing them makes index 0 the box of this open.
        host.site.boxes.clear();
        EXPECT_EQ(addTrack(path), c.result);
        EXPECT_EQ(port::lastReadNote(), c.note) << "what the host tells the user beside its own message";
        EXPECT_EQ(findLayerByPath(path.c_str()) >= 0, c.result == kOk);
        if (c.box.empty()) {
            EXPECT_TRUE(host.site.boxes.empty());
            // Only the recording without positions goes further, since it alone both opens and
            // warns.
            continue;
        }
        std::string box = c.box;
        box.replace(box.find("%s"), 2, path);
        ASSERT_EQ(host.site.boxes.size(), 1u);
        EXPECT_EQ(host.site.boxes[0].text, box);
        EXPECT_EQ(host.site.boxes[0].style, unsigned(MB_ICONWARNING));
        const Layer& layer = layers[static_cast<size_t>(findLayerByPath(path.c_str()))];
        ASSERT_EQ(layer.numTracks(), 1) << "listed with its one empty track";
        EXPECT_EQ(layer.tracks[0].list.count(), 0);
    }
    // The damaged file leaves a note, and the next open must clear it even though it reads
    // nothing: that file is still listed from the last case above.
    EXPECT_EQ(addTrack(dir_.file("bad-crc.fit")), kFailed);
    EXPECT_EQ(addTrack(dir_.file("ten-records-14-byte-header.fit")), kAlreadyLoaded);
    EXPECT_EQ(port::lastReadNote(), "") << "an open leaves no note of an earlier one";
}

TEST_F(DamagedFiles, FileCutShortIsListedAndSavingOverItAsksFirst)
{
    const std::string path = fixture("cut-short.gpx");
    const std::string before = shelltest::readFile(path);
    // A file cut short has its own answer, neither kOk nor kFailed: the layer is listed with what
    // could be read.
    EXPECT_EQ(addTrack(path), kReadWithErrors);
    ASSERT_NE(findLayerByPath(path.c_str()), -1) << "what was read is shown";
    const Layer& layer = layers[static_cast<size_t>(findLayerByPath(path.c_str()))];
    ASSERT_EQ(layer.numTracks(), 1);
    EXPECT_EQ(layer.tracks[0].list.count(), 2);
    // The same text has to turn up in four places: the layer, the log, the warning on opening and
    // the question on saving.
    const std::string problem = "the file ends inside <trkpt> at line 7, column 82 (byte 330); read 1 tracks and "
                                "routes with 2 points, and 0 waypoints";
    EXPECT_EQ(layer.readProblem, problem);
    EXPECT_NE(log().find("readTrack_GPX: '" + path + "' is cut short: " + problem + "\n"), std::string::npos);
    ASSERT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(host.site.boxes[0].text, "\"" + path + "\" was not read whole: " + problem + ".");
    EXPECT_EQ(host.site.boxes[0].style, unsigned(MB_ICONWARNING));
    // Drops the warning shown on opening, so index 0 below is the first question about saving.
    host.site.boxes.clear();

    // Declined (the test host answers OK to a yes-or-no question, which is no yes): nothing written.
    EXPECT_EQ(save(path), kSaveDeclined);
    EXPECT_EQ(save(path, path), kSaveDeclined) << "Save As onto the file itself asks too";
    ASSERT_EQ(host.site.boxes.size(), 2u);
    EXPECT_EQ(host.site.boxes[0].text,
        "\"" + path + "\" was not read whole (" + problem +
            ").  Saving replaces the file with only what was read; a copy of it is kept in \"" + dir_.file("backup") +
            "\".  Save anyway?");
    EXPECT_EQ(host.site.boxes[0].style, unsigned(MB_YESNO | MB_ICONWARNING));
    EXPECT_EQ(shelltest::readFile(path), before);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("backup"))) << "declined: no copy either";

    // Saved under another name, no question: the layer is now that whole file.
    const std::string copy = dir_.file("copy.gpx");
    EXPECT_EQ(save(path, copy), kOk);
    EXPECT_EQ(host.site.boxes.size(), 2u);
    EXPECT_EQ(shelltest::readFile(path), before);
    // The layer is found under the new name, so Save As has moved it to the copy. The count of
    // boxes stays at 2 because the warning about the cut file no longer applies.
    EXPECT_EQ(save(copy), kOk);
    EXPECT_EQ(host.site.boxes.size(), 2u) << "the new file holds everything the layer has";
}

TEST_F(DamagedFiles, SavingOverAFileCutShortWhenTheUserAgrees)
{
    const std::string path = fixture("cut-short.gpx");
    const std::string before = shelltest::readFile(path);
    // A copy made earlier keeps its name; this one takes the next.
    std::filesystem::create_directories(dir_.file("backup"));
    // With cut-short.gpx already taken in the backup folder, the new copy has to become
    // cut-short-1.gpx.
    testing_support::writeFile(dir_.file("backup/cut-short.gpx"), "an older copy");
    EXPECT_EQ(addTrack(path), kReadWithErrors);
    host.site.boxes.clear();
    // The answer is set after the open, and the earlier warning is cleared, so the one box counted
    // below is the question.
    host.site.answer = IDYES;
    EXPECT_EQ(save(path), kOk);
    EXPECT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(shelltest::readFile(dir_.file("backup/cut-short-1.gpx")), before) << "the whole file is kept";
    EXPECT_EQ(shelltest::readFile(dir_.file("backup/cut-short.gpx")), "an older copy");
    EXPECT_EQ(save(path), kOk);
    EXPECT_EQ(host.site.boxes.size(), 1u) << "asked once: the file is whole now";
    EXPECT_FALSE(std::filesystem::exists(dir_.file("backup/cut-short-2.gpx"))) << "and copied once";
    // The layer has to be removed first: opening a file that is still listed answers
    // kAlreadyLoaded without reading it.
    EXPECT_EQ(callI2(kRemoveTrack, {Bstr(path).arg()}), kOk);
    EXPECT_EQ(addTrack(path), kOk) << "what was read reads back whole";
}

// Without a whole copy nothing is saved over the file, and the user is told why: a file where the
// backup folder should be, a disk that fills while the copy is written (which leaves no copy that
// looks whole).
TEST_F(DamagedFiles, NoCopyNoSave)
{
    const std::string path = fixture("cut-short.gpx");
    const std::string before = shelltest::readFile(path);
    const std::string folder = dir_.file("backup");
    struct Case {
        const char* what;
        // The first function sets up the obstacle and the second takes it away again, so the cases
        // do not affect each other.
        std::function<void()> prepare, after;
        std::string reason;
    };
    const Case cases[] = {
        {"a file where the folder should be", [&] { testing_support::writeFile(folder, ""); },
            [&] { std::filesystem::remove(folder); }, "Not a directory"},
        {"a disk that fills", [] { port::SafeFileWriter::injectFailureAfterBytes(0); },
            [] { port::SafeFileWriter::injectFailureAfterBytes(-1); }, "No space left on device"},
    };
    // The file is opened once for both cases. A declined save leaves the layer marked as not read
    // whole, so the second case is asked about it again.
    EXPECT_EQ(addTrack(path), kReadWithErrors);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.site.boxes.clear();
        host.site.answer = IDYES;
        c.prepare();
        EXPECT_EQ(save(path), kSaveDeclined);
        // The obstacle is removed before the assertions, because a failing ASSERT leaves the test
        // and would otherwise carry the simulated failure into later ones.
        c.after();
        // The first box is the question, answered with yes; the second gives the reason why
        // nothing was saved.
        ASSERT_EQ(host.site.boxes.size(), 2u);
        EXPECT_EQ(host.site.boxes[1].text,
            "No copy of \"" + path + "\" could be made in \"" + folder +
                "\", so it was not saved over.\r\nError writing to \"" + folder + "\": " + c.reason);
        EXPECT_EQ(shelltest::readFile(path), before);
        // The folder may be absent, as after the first case. The error_code overload then returns
        // false instead of throwing, and the second half of the condition accepts it.
        std::error_code none;
        EXPECT_TRUE(std::filesystem::is_empty(folder, none) || !std::filesystem::exists(folder))
            << "a copy that is not whole";
    }
}

TEST_F(DamagedFiles, Gpx10SpeedsSurviveSaveAs)
{
    const std::string path = fixture("ride-speeds-gpx10.gpx");
    const std::string saved = dir_.file("ride-saved.gpx");
    ASSERT_EQ(addTrack(path), kOk);
    ASSERT_EQ(save(path, saved), kOk);
    const std::string text = shelltest::readFile(saved);
    // The three speeds have exact binary values, so they come back from text unchanged and can be
    // compared with plain equality.
    EXPECT_NE(text.find("<Mapwright:speed>4.25</Mapwright:speed>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Mapwright:speed>5.5</Mapwright:speed>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Mapwright:speed>0</Mapwright:speed>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<speed>"), std::string::npos) << "GPX 1.1 has no speed element of its own";

    // Since Save As the layer goes by the new name. Removing it makes the next open read the saved
    // file from disk.
    EXPECT_EQ(callI2(kRemoveTrack, {Bstr(saved).arg()}), kOk);
    ASSERT_EQ(addTrack(saved), kOk);
    const Layer& layer = layers[static_cast<size_t>(findLayerByPath(saved.c_str()))];
    ASSERT_EQ(layer.numTracks(), 1);
    const PointList& list = layer.tracks[0].list;
    ASSERT_EQ(list.count(), 3);
    const float speeds[] = {4.25f, 5.5f, 0.0f};
    for (size_t i = 0; i < 3; ++i) {
        // The flag is checked apart from the value because the third speed is 0: a standing rider
        // must still count as having a speed.
        EXPECT_EQ(list.points[i].hasSpeed, 1) << i;
        EXPECT_EQ(list.points[i].speed, speeds[i]) << i;
    }
}

} // namespace
