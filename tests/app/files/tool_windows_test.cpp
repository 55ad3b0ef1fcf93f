// The tool windows' base against the main window's loaded files: a window whose lists start
// with the entry for a new file keeps it, and keeps it chosen, as files are loaded.
#include "app/files/tool_windows.h"

#include <gtest/gtest.h>

#include "tests/app/support/loaded_files_fixture.h"

namespace {

using apptest::LoadedFiles;
using apptest::reportFile;
using mapwright::LayerCount;
using mapwright::Layers;

// A tool window whose lists start with the entry for a new file, filled as its launcher does.
class NewFileToolWindow : public mapwright::ToolWindowForm {
public:
    NewFileToolWindow() : ToolWindowForm("GPSDialog") { }
    void fillAsLauncher()
    {
        LayerCombo.Clear();
        hiddenfilenames.Clear();
        LayerCombo.AddItem(mapwright::kNewFileEntry);
        hiddenfilenames.AddItem("");
        for (int i = 0; i < LayerCount; ++i) {
            LayerCombo.AddItem(Layers[static_cast<size_t>(i)].Name);
            hiddenfilenames.AddItem(Layers[static_cast<size_t>(i)].Path);
        }
    }
    void LayerCombo_Click() override { chosen.push_back(LayerCombo.Text()); }
    std::vector<std::string> chosen;
    std::vector<std::string> names()
    {
        std::vector<std::string> all;
        for (int i = 0; i < LayerCombo.ListCount(); ++i)
            all.push_back(LayerCombo.List(i));
        return all;
    }
};

// A tool window whose lists only its launcher fills (the advanced track tools, the debug window).
class LauncherFilledWindow : public mapwright::ToolWindowForm {
public:
    LauncherFilledWindow() : ToolWindowForm("frmDebug", Refill::ByLauncherOnly) { }
};

using ToolWindowLists = LoadedFiles;

TEST_F(ToolWindowLists, AHiddenWindowAndOneFilledOnlyByItsLauncherKeepTheirLists)
{
    start();
    reportFile("/t/a.gpx");
    NewFileToolWindow* hidden = forms::NewForm<NewFileToolWindow>();
    hidden->fillAsLauncher();
    LauncherFilledWindow* debug = forms::NewForm<LauncherFilledWindow>();
    debug->LayerCombo.AddItem("a");
    debug->hiddenfilenames.AddItem("/t/a.gpx");
    debug->Show();

    reportFile("/t/b.gpx");
    EXPECT_EQ(hidden->names(), (std::vector<std::string>{"-New File-", "a"}));
    EXPECT_EQ(debug->LayerCombo.ListCount(), 1);

    hidden->Show();
    reportFile("/t/c.gpx");
    EXPECT_EQ(hidden->names(), (std::vector<std::string>{"-New File-", "a", "b", "c"})) << "shown, it follows";
    EXPECT_EQ(debug->LayerCombo.ListCount(), 1);
}

TEST_F(ToolWindowLists, AToolWindowOnTheNewFileEntryKeepsItWhenAFileIsLoaded)
{
    start();
    reportFile("/t/a.gpx");
    NewFileToolWindow* tool = forms::NewForm<NewFileToolWindow>();
    tool->fillAsLauncher();
    tool->Show();
    tool->hiddenfilenames.ListIndex(0);
    tool->LayerCombo.ListIndex(0);

    reportFile("/t/b.gpx");
    EXPECT_EQ(tool->names(), (std::vector<std::string>{"-New File-", "a", "b"}));
    EXPECT_EQ(tool->LayerCombo.ListIndex(), 0);
    EXPECT_EQ(tool->LayerCombo.Text(), "-New File-");
    EXPECT_EQ(tool->hiddenfilenames.Text(), "");

    // A file chosen below the entry stays chosen by its path, one place below its record.
    tool->hiddenfilenames.ListIndex(2);
    tool->LayerCombo.ListIndex(2);
    ASSERT_FALSE(tool->chosen.empty());
    EXPECT_EQ(tool->chosen.back(), "b") << "a choice reaches the tool";
    reportFile("/t/c.gpx");
    EXPECT_EQ(tool->names(), (std::vector<std::string>{"-New File-", "a", "b", "c"}));
    EXPECT_EQ(tool->hiddenfilenames.Text(), "/t/b.gpx");
    EXPECT_EQ(tool->LayerCombo.Text(), "b");

    // A window that gave up the entry (the upload mode) is refilled without it.
    tool->LayerCombo.RemoveItem(0);
    tool->hiddenfilenames.RemoveItem(0);
    reportFile("/t/d.gpx");
    EXPECT_EQ(tool->names(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

} // namespace
