// The common dialog through the scripted chooser: filter parsing, properties that persist
// between uses, the extension a save adds, prompts, multi-selection, CancelError, the colour
// preset and the folder browser.
#include <fstream>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace forms_test {
namespace {

using namespace forms;

// Gives the dialog under test an owner; the form itself is not shown by these tests.
class DialogHostForm : public Form {
public:
    DialogHostForm() : Form("frmDialogHost") { }
    CommonDialog comDlg{this, "comDlg"};
};
inline DefaultInstance<DialogHostForm> frmDialogHost;

// Replaces the real dialogs with a scripted chooser. A test queues answers, calls a Show method,
// and then reads the requests the chooser recorded. An answer of nullopt stands for a cancel, and
// so does an empty queue.
class CommonDialogs : public FormsTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the scripted service lives
        // entirely inside its lifetime.
        FormsTest::SetUp();
        chooser = std::make_shared<ScriptedDialogs>();
        SetDialogService(chooser);
    }
    void TearDown() override
    {
        SetDialogService(nullptr);
        FormsTest::TearDown();
    }
    // Builds the answer of a user who accepted the dialog. The filter index counts from 1, as
    // FilterIndex does.
    static FileAnswer picked(std::vector<std::string> files, int filterIndex)
    {
        FileAnswer answer;
        answer.files = std::move(files);
        answer.filterIndex = filterIndex;
        return answer;
    }

    // Shared with the dialog service, so the test can still add answers and read requests after
    // handing it over.
    std::shared_ptr<ScriptedDialogs> chooser;
    testing_support::TempDir folder;
};

// The third filter lists its patterns in another order than its description does, so a test can
// tell which of the two an extension was taken from.
const char* const kTrackFilter =
    "GPS eXchange Format (*.gpx)|*.gpx|Google Earth (*.kml)|*.kml|Fitness (*.gpx;*.fit)|*.fit;*.gpx|";

TEST_F(CommonDialogs, FiltersParseWithOrWithoutTheTrailingBar)
{
    struct Case {
        std::string filter;
        std::vector<std::string> descriptions;
        std::vector<std::string> patterns;
    };
    // A filter is a run of description and pattern pairs. The closing bar is optional and adds no
    // empty pair, and an empty string gives no filters.
    const Case cases[] = {
        {"A (*.gpx)|*.gpx|B (*.kml)|*.kml|", {"A (*.gpx)", "B (*.kml)"}, {"*.gpx", "*.kml"}},
        {"A (*.gpx)|*.gpx|B (*.kml)|*.kml", {"A (*.gpx)", "B (*.kml)"}, {"*.gpx", "*.kml"}},
        {"Tracks|*.gpx;*.fit", {"Tracks"}, {"*.gpx;*.fit"}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<FileFilter> parsed = ParseFilter(c.filter);
        std::vector<std::string> descriptions, patterns;
        for (const FileFilter& f : parsed) {
            descriptions.push_back(f.description);
            patterns.push_back(f.patterns);
        }
        EXPECT_EQ(descriptions, c.descriptions) << c.filter;
        EXPECT_EQ(patterns, c.patterns) << c.filter;
    }
    // Both strings leave a description without a pattern: the first has three parts, and in the
    // second the closing bar does not count as an empty pattern.
    for (const char* malformed : {"Tracks|*.gpx|Lonely", "Lonely|"}) {
        try {
            ParseFilter(malformed);
            ADD_FAILURE() << malformed << " was accepted";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), vbErrInvalidProperty) << malformed;
        }
    }
}

TEST(FileDialogNameFilters, NameEachPatternOnceInTheLastParenthesis)
{
    struct Case {
        FileFilter filter;
        std::string shown;
    };
    // When the last parenthesis names the same patterns, in whatever order, it is replaced by the
    // pattern list with spaces for semicolons, so "*.fit;*.gpx" shows as "(*.fit *.gpx)". Naming
    // only some of them is not enough: "(*.jpg)" stays and the full list follows. An empty
    // description leaves the list alone.
    const Case cases[] = {
        {{"GPS eXchange Format (*.gpx)", "*.gpx"}, "GPS eXchange Format (*.gpx)"},
        {{"Fitness (*.gpx;*.fit)", "*.fit;*.gpx"}, "Fitness (*.fit *.gpx)"},
        {{"Tracks", "*.gpx;*.fit"}, "Tracks (*.gpx *.fit)"},
        // A parenthesis that does not name the patterns stays part of the description.
        {{"Maps (old)", "*.map"}, "Maps (old) (*.map)"},
        {{"Pictures (*.jpg)", "*.jpg;*.png"}, "Pictures (*.jpg) (*.jpg *.png)"},
        {{"", "*.*"}, "(*.*)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileDialogNameFilter(c.filter), c.shown) << c.filter.description;
}

TEST_F(CommonDialogs, ASaveTakesTheChosenFiltersExtensionWhenTheNameHasNone)
{
    struct Case {
        std::string chosen;
        int filterIndex;
        std::string expected;
    };
    // Filter 3 has two patterns and the first one, *.fit, supplies the extension. A name that
    // already has an extension is kept, even when it belongs to another filter, as track.GPX under
    // filter 2, or to none, as my.track.
    const Case cases[] = {
        {"track", 1, "track.gpx"},
        {"track", 2, "track.kml"},
        {"track", 3, "track.fit"},
        {"track.GPX", 2, "track.GPX"},
        {"my.track", 1, "my.track"},
    };
    DialogHostForm& form = *frmDialogHost;
    form.comDlg.Filter(kTrackFilter);
    for (const Case& c : cases) {
        chooser->files.push_back(picked({folder.file(c.chosen)}, c.filterIndex));
        form.comDlg.ShowSave();
        EXPECT_EQ(form.comDlg.FileName(), folder.file(c.expected)) << c.chosen << " with filter " << c.filterIndex;
        EXPECT_EQ(form.comDlg.FileTitle(), c.expected);
    }
}

TEST_F(CommonDialogs, PropertiesPersistBetweenUses)
{
    DialogHostForm& form = *frmDialogHost;
    form.comDlg.Filter(kTrackFilter);
    form.comDlg.DialogTitle("Save as...");
    form.comDlg.InitDir(folder.path());
    form.comDlg.Flags(cdlOFNOverwritePrompt | cdlOFNCreatePrompt);
    // Filter 2 turns the chosen "a" into a.kml, the name the next request has to start from.
    chooser->files.push_back(picked({folder.file("a")}, 2));
    form.comDlg.ShowSave();
    EXPECT_EQ(form.comDlg.FilterIndex(), 2);

    // The next user sets only what it needs.
    form.comDlg.DialogTitle("Open");
    // Assigning Flags replaces the old value, so the two prompt flags of the save are gone from
    // the second request.
    form.comDlg.Flags(cdlOFNFileMustExist);
    chooser->files.push_back(std::nullopt);
    form.comDlg.ShowOpen();
    ASSERT_EQ(chooser->fileRequests.size(), 2u);
    const FileRequest& second = chooser->fileRequests[1];
    EXPECT_FALSE(second.save);
    EXPECT_EQ(second.filterIndex, 2) << "FilterIndex stays as the save left it";
    EXPECT_EQ(second.fileName, folder.file("a.kml"));
    EXPECT_EQ(second.initDir, folder.path());
    EXPECT_EQ(second.title, "Open");
    EXPECT_EQ(second.flags, cdlOFNFileMustExist);
    ASSERT_EQ(second.filters.size(), 3u);
    EXPECT_EQ(second.filters[2].patterns, "*.fit;*.gpx");
    EXPECT_EQ(form.comDlg.FileName(), folder.file("a.kml")) << "a cancel without CancelError changes nothing";
}

TEST_F(CommonDialogs, CancelErrorRaisesTheRuntimesCancelError)
{
    DialogHostForm& form = *frmDialogHost;
    form.comDlg.CancelError(true);
    form.comDlg.FileName("kept.gpx");
    // Nothing is queued for the chooser, so each of the four dialogs ends as cancelled.
    for (auto show :
        {&CommonDialog::ShowOpen, &CommonDialog::ShowSave, &CommonDialog::ShowColor, &CommonDialog::ShowFont}) {
        try {
            (form.comDlg.*show)();
            ADD_FAILURE() << "a cancel passed silently";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), cdlCancel);
            EXPECT_EQ(e.Description(), "Cancel was selected.");
        }
    }
    // The cancelled open and save dialogs must leave the earlier name in place.
    EXPECT_EQ(form.comDlg.FileName(), "kept.gpx");
}

TEST_F(CommonDialogs, OverwriteAndCreatePromptsAskAndOfferTheDialogAgain)
{
    DialogHostForm& form = *frmDialogHost;
    form.comDlg.Filter(kTrackFilter);
    // The temporary stream closes at the end of the statement, so old.gpx exists on disk before
    // the dialog looks for it.
    std::ofstream(folder.file("old.gpx")) << "x";
    form.comDlg.Flags(cdlOFNOverwritePrompt);
    // "old" becomes old.gpx, which exists: the user refuses, then picks another name.
    chooser->files.push_back(picked({folder.file("old")}, 1));
    chooser->files.push_back(picked({folder.file("new")}, 1));
    // One answer is enough: new.gpx does not exist, so the second pick raises no question.
    boxes->answer(vbNo);
    form.comDlg.ShowSave();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_NE(boxes->asked()[0].prompt.find("old.gpx already exists."), std::string::npos);
    EXPECT_EQ(chooser->fileRequests.size(), 2u);
    // After a refusal the dialog comes back with the refused name, extension already added.
    EXPECT_EQ(chooser->fileRequests[1].fileName, folder.file("old.gpx"));
    EXPECT_EQ(form.comDlg.FileName(), folder.file("new.gpx"));

    form.comDlg.Flags(cdlOFNCreatePrompt);
    chooser->files.push_back(picked({folder.file("missing.gpx")}, 1));
    boxes->answer(vbYes);
    form.comDlg.ShowOpen();
    // The list of questions keeps growing through the test, so the create prompt is the second
    // entry.
    ASSERT_EQ(boxes->asked().size(), 2u);
    EXPECT_NE(boxes->asked()[1].prompt.find("Create the file?"), std::string::npos);
    EXPECT_EQ(form.comDlg.FileName(), folder.file("missing.gpx"));
}

TEST_F(CommonDialogs, MultiSelectionAnswersTheFolderAndTheNames)
{
    DialogHostForm& form = *frmDialogHost;
    struct Case {
        long flags;
        std::string separator;
    };
    // With the Explorer flag the parts are separated by a null character, without it by a space.
    // The string is built from a count and a character because the literal "\0" would convert to
    // an empty string.
    const Case cases[] = {
        {cdlOFNAllowMultiselect | cdlOFNExplorer, std::string(1, '\0')}, {cdlOFNAllowMultiselect, " "}};
    for (const Case& c : cases) {
        form.comDlg.Flags(c.flags);
        chooser->files.push_back(picked({folder.file("a.gpx"), folder.file("b.gpx")}, 1));
        form.comDlg.ShowOpen();
        EXPECT_EQ(form.comDlg.FileName(), folder.path() + c.separator + "a.gpx" + c.separator + "b.gpx");
    }
    // The multi-select flag of the last case is still set, so this shows that the number of chosen
    // files decides the form of the answer, not the flag.
    chooser->files.push_back(picked({folder.file("one.gpx")}, 1));
    form.comDlg.ShowOpen();
    EXPECT_EQ(form.comDlg.FileName(), folder.file("one.gpx")) << "one file is its full path";
}

TEST_F(CommonDialogs, ColourDialogOpensOnThePresetOnlyWhenAsked)
{
    DialogHostForm& form = *frmDialogHost;
    form.comDlg.Color(RGB(10, 20, 30));
    form.comDlg.Flags(cdlCCRGBInit);
    chooser->colors.push_back(RGB(200, 100, 50));
    form.comDlg.ShowColor();
    form.comDlg.Flags(0);
    chooser->colors.push_back(std::nullopt);
    form.comDlg.ShowColor();
    ASSERT_EQ(chooser->colorRequests.size(), 2u);
    // The second half of the pair tells whether the dialog was asked to open on the given colour;
    // it follows cdlCCRGBInit.
    EXPECT_EQ(chooser->colorRequests[0], std::make_pair(RGB(10, 20, 30), true));
    EXPECT_FALSE(chooser->colorRequests[1].second);
    // The cancel of the second use keeps the first choice: 200, 100 and 50 are C8, 64 and 32 in
    // hex, with red in the lowest byte.
    EXPECT_EQ(form.comDlg.Color(), 0x003264C8u) << "colours are 0x00BBGGRR";
}

TEST_F(CommonDialogs, FontDialogStartsFromAndReturnsTheFontProperties)
{
    DialogHostForm& form = *frmDialogHost;
    form.comDlg.FontName("DejaVu Sans");
    form.comDlg.FontSize(10);
    form.comDlg.Flags(cdlCFScreenFonts | cdlCFEffects);
    FontChoice chosen;
    chosen.name = "DejaVu Serif";
    chosen.size = 14;
    chosen.bold = true;
    chosen.color = RGB(255, 0, 0);
    chooser->fonts.push_back(chosen);
    form.comDlg.ShowFont();
    ASSERT_EQ(chooser->fontRequests.size(), 1u);
    // The request must carry the name set before the call; the chosen font replaces the properties
    // only afterwards.
    EXPECT_EQ(chooser->fontRequests[0].name, "DejaVu Sans");
    EXPECT_EQ(form.comDlg.FontName(), "DejaVu Serif");
    EXPECT_FLOAT_EQ(form.comDlg.FontSize(), 14);
    EXPECT_TRUE(form.comDlg.FontBold());
    // The dialog has one Color property, so the font's colour arrives in the same place as a
    // choice from the colour dialog.
    EXPECT_EQ(form.comDlg.Color(), RGB(255, 0, 0));
}

TEST_F(CommonDialogs, FolderBrowserOpensAtTheStartFolder)
{
    // Answers are used in the order they were queued: the first call gets the folder, the second a
    // cancel.
    chooser->folders.push_back(folder.path());
    chooser->folders.push_back(std::nullopt);
    EXPECT_EQ(BrowseForFolder(&*frmDialogHost, "Select Directory", "/start/here"), folder.path());
    // The owner may be null. A cancel here gives an empty string and raises no error, so a caller
    // has to test for it.
    EXPECT_EQ(BrowseForFolder(nullptr, "Select Directory", folder.path()), "") << "a cancel answers nothing";
    ASSERT_EQ(chooser->folderRequests.size(), 2u);
    EXPECT_EQ(chooser->folderRequests[0], std::make_pair(std::string("Select Directory"), std::string("/start/here")));
}

} // namespace
} // namespace forms_test
