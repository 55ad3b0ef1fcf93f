// The windows' one way to ask for a file name through the main window's common dialog: the
// question as the chooser sees it, nothing of one question carried into the next, and nothing back
// on cancel or without a main window.
#include "app/files/file_question.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "platform/forms/common_dialog.h"

#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/scripted_dialogs.h"

namespace file_question_test {

using mapwright::AskFileName;
using mapwright::FileQuestion;

class FileQuestionTest : public apptest::WithScriptedDialogs<apptest::MainWindowTest> {
protected:
};

TEST_F(FileQuestionTest, WithoutAMainWindowNothingIsAsked)
{
    dialogs->files.push_back(forms::FileAnswer{{dir.file("never.gpx")}, 1});
    EXPECT_EQ(AskFileName({.kind = FileQuestion::Kind::Save, .filter = "GPX (*.gpx)|*.gpx"}), std::nullopt);
    EXPECT_TRUE(dialogs->fileRequests.empty());
}

TEST_F(FileQuestionTest, TheChooserSeesTheQuestionAndTheChosenNameComesBack)
{
    ASSERT_TRUE(start()->IsLoaded());
    const std::string chosen = dir.file("laps.csv");
    dialogs->files.push_back(forms::FileAnswer{{chosen}, 2});
    EXPECT_EQ(AskFileName({.kind = FileQuestion::Kind::Save,
                  .fileName = "laps.csv",
                  .filter = "Comma Delimited (*.csv)|*.csv|Text file (*.txt)|*.txt",
                  .flags = 8202,
                  .initDir = dir.path(),
                  .title = "Choose file..."}),
        chosen);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    const forms::FileRequest& asked = dialogs->fileRequests[0];
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.fileName, "laps.csv");
    EXPECT_EQ(asked.flags, 8202);
    EXPECT_EQ(asked.initDir, dir.path());
    EXPECT_EQ(asked.title, "Choose file...");
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(asked.filters[1].patterns, "*.txt");
}

TEST_F(FileQuestionTest, AQuestionWithoutFolderOrTitleTakesNeitherFromTheLastAndCancelGivesNothing)
{
    ASSERT_TRUE(start()->IsLoaded());
    dialogs->files.push_back(forms::FileAnswer{{dir.file("first.gpx")}, 1});
    ASSERT_TRUE(AskFileName({.kind = FileQuestion::Kind::Open,
        .filter = "GPX (*.gpx)|*.gpx",
        .initDir = dir.path(),
        .title = "First question"}));
    // The queue is empty now: the chooser cancels.
    EXPECT_EQ(AskFileName({.kind = FileQuestion::Kind::Open, .filter = "Jpeg Image (*.jpg)|*.jpg"}), std::nullopt);
    ASSERT_EQ(dialogs->fileRequests.size(), 2u);
    const forms::FileRequest& second = dialogs->fileRequests[1];
    EXPECT_FALSE(second.save);
    EXPECT_EQ(second.initDir, "") << "the first question's folder was its own";
    EXPECT_EQ(second.title, "") << "a title that named the first question would misname the second";
    EXPECT_EQ(second.fileName, "");
}

// The main window's own questions go the same way: after File > Open, which starts in the tracks
// folder, a question of another window does not start there, and the filter the user chose comes
// back with the name.
TEST_F(FileQuestionTest, TheMainWindowsQuestionsLeaveNothingForTheNext)
{
    mapwright::frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    form->menus()[mapwright::MenuId::mnuOpen].Click();
    dialogs->files.push_back(forms::FileAnswer{{dir.file("view.mwv")}, 1});
    form->menus()[mapwright::MenuId::mnuExportParams].Click();
    ASSERT_EQ(dialogs->fileRequests.size(), 2u);
    EXPECT_EQ(dialogs->fileRequests[0].initDir, mapwright::DefaultTrackDirectory);
    EXPECT_EQ(dialogs->fileRequests[0].title, "Open...");
    EXPECT_EQ(dialogs->fileRequests[1].initDir, "");
    EXPECT_EQ(dialogs->fileRequests[1].title, "Export View Parameters to...");

    dialogs->files.push_back(forms::FileAnswer{{dir.file("laps.txt")}, 2});
    const std::optional<mapwright::ChosenFile> chosen = mapwright::AskForFile({.kind = FileQuestion::Kind::Save,
        .filter = "Comma Delimited (*.csv)|*.csv|Text file (*.txt)|*.txt",
        .filterIndex = 1});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, dir.file("laps.txt"));
    EXPECT_EQ(chosen->filterIndex, 2);
    EXPECT_EQ(dialogs->fileRequests[2].filterIndex, 1);
}

// A save's name in a folder that does not exist could only fail when it is written, after the
// window had gone on as if it were saved: every save question refuses it at once, naming the
// folder, and asks again with the name to be mended, after the window's own check. File > New is
// one such question; another window's question is the same.
TEST_F(FileQuestionTest, ASaveNameInAFolderThatDoesNotExistIsRefusedAndAskedAgain)
{
    mapwright::frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    const std::string missing = dir.file("unplugged");
    const std::string refusal = "Cannot save \"new.gpx\": the folder \"" + missing + "\" does not exist.";

    dialogs->files.push_back(forms::FileAnswer{{missing + "/new.gpx"}, 1});
    dialogs->files.push_back(forms::FileAnswer{{dir.file("new.gpx")}, 1});
    apptest::resetRecordingControl();
    form->menus()[mapwright::MenuId::mnuNew].action()->trigger();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, refusal);
    ASSERT_EQ(dialogs->fileRequests.size(), 2u) << "asked again";
    EXPECT_EQ(dialogs->fileRequests[1].fileName, missing + "/new.gpx") << "the name offered to be mended";
    EXPECT_EQ(dialogs->fileRequests[1].title, "Choose new empty file...");
    const std::vector<apptest::RecordedCall> made = apptest::callsTo("newLayer");
    ASSERT_EQ(made.size(), 1u) << "only the name in a folder that is there makes a file";
    EXPECT_EQ(made[0].args, std::vector<std::string>{dir.file("new.gpx")});

    // Cancelled when asked again: nothing comes back. A folder that is there takes the name,
    // which the window's own check then sees.
    boxes->clear();
    std::vector<std::string> checked;
    const auto ask = [&] {
        return AskFileName(
            {.kind = FileQuestion::Kind::Save, .filter = "GPX (*.gpx)|*.gpx", .refuses = [&](const std::string& name) {
                 checked.push_back(name);
                 return false;
             }});
    };
    dialogs->files.push_back(forms::FileAnswer{{missing + "/new.gpx"}, 1});
    EXPECT_EQ(ask(), std::nullopt);
    EXPECT_EQ(boxes->asked().size(), 1u);
    std::filesystem::create_directories(missing);
    dialogs->files.push_back(forms::FileAnswer{{missing + "/new.gpx"}, 1});
    EXPECT_EQ(ask(), missing + "/new.gpx");
    EXPECT_EQ(checked, std::vector<std::string>(2, missing + "/new.gpx"));
    EXPECT_EQ(boxes->asked().size(), 1u) << "nothing more said";
}

} // namespace file_question_test
