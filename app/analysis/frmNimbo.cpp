/*
 * Gathers the paths for the control's batch analyses and passes them on in one nimbo call; the
 * messages that come back are appended to the status list by addStatusLine. Loading fills the
 * boxes from the stored settings, with the first loaded file standing in for a missing track path.
 * Choosing a track file or the GPX folder by a browse button updates its setting at once, whereas
 * a path typed by hand is only read when a run starts. The three action buttons share run, which
 * picks the boxes to send by command.
 */
#include "app/analysis/frmNimbo.h"

#include "app/files/file_question.h"
#include "app/files/open_formats.h"
#include "app/main/frmMain.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// These go out as the first argument of the nimbo call, so the numbers are part of its interface.
// kListedFiles also changes which boxes fill the three paths after it.
constexpr int kTripRun = 0;
constexpr int kListedFiles = 1;
constexpr int kTrackStats = 2;
constexpr long kNimboOpenFlags = 530444;
constexpr const char* kListFilter = "Text file (*.txt)|*.txt";

// The stored path, else the first loaded file's.
std::string storedOrFirstLoaded(const std::string& stored)
{
    if (!stored.empty())
        return stored;
    frmMainForm* main = MainWindow();
    // The list counts from 1, and an item's key serves as the file path. Without a main window or
    // a loaded file the result is empty.
    if (main && main->activeTracks.ListItems.Count() > 0)
        return main->activeTracks.ListItems(1).Key();
    return {};
}

} // namespace

frmNimboForm::frmNimboForm() : Form("frmNimbo")
{
    Caption("Track/Polygon Stat Tool");
    Label1.Caption("Polygon File");
    Label2.Caption("GPX Directory");
    Label3.Caption("Origin (Intercept) file:");
    Label4.Caption("Network file:");
    for (forms::CommandButton* browse : {&cmdPolyExplore, &cmdGPXExplore, &cmdOriginBrowse, &cmdNetworkBrowse,
             &cmdfileListBrowse, &browsefilesGPX, &cmdBrowseDest})
        browse->Caption("Browse...");
    for (forms::CommandButton* explore : {&cmdexplorepoly, &cmdexplore2, &cmdexplore3})
        explore->Caption("Explore Folder");
    chkaccuracy.Caption("Perform accuracy measure");
    cmdGo.Caption("Process");
    cmdGo.FontSize(13);
    cmdstats.Caption("Compute stats");
    cmdstats.FontSize(18);
    Label6.Caption("File Selection Tool");
    Label6.FontSize(18);
    Label6.FontBold(true);
    Label7.Caption("File list (text file, one file per line)");
    Label8.Caption("Source GPX directory:");
    Label9.Caption("Destination Dir:");
    cmdSelectFiles.Caption("Select Files from List");

    cmdPolyExplore.Click = [this] { chooseFile(TrackFile::Polygon); };
    cmdOriginBrowse.Click = [this] { chooseFile(TrackFile::Origin); };
    cmdNetworkBrowse.Click = [this] { chooseFile(TrackFile::Network); };
    cmdfileListBrowse.Click = [this] { chooseFile(TrackFile::FileList); };
    // Only this folder button passes true, so only its choice is kept in PolyDir; the other two
    // just fill their box.
    cmdGPXExplore.Click = [this] { chooseFolder(gpxtext, gpxtext.Text().empty() ? PolyDir : gpxtext.Text(), true); };
    browsefilesGPX.Click = [this] {
        chooseFolder(filesgpxdir, gpxtext.Text().empty() ? PolyDir : filesgpxdir.Text(), false);
    };
    cmdBrowseDest.Click = [this] { chooseFolder(desttext, gpxtext.Text().empty() ? PolyDir : gpxtext.Text(), false); };
    // The desktop's file manager shows them, started with an argument vector: paths from the
    // settings or typed by hand never pass through a shell.
    cmdexplore2.Click = [this] { forms::OpenFolder(gpxtext.Text()); };
    cmdexplorepoly.Click = [this] { forms::RevealInFolder(polygontext.Text()); };
    cmdexplore3.Click = [this] { forms::RevealInFolder(origintext.Text()); };
    // Stored on each click, not when the window closes.
    chkaccuracy.Click = [this] { NetworkDoAccuracy = static_cast<int16_t>(chkaccuracy.Value()); };
    cmdGo.Click = [this] { run(kTripRun); };
    cmdstats.Click = [this] { run(kTrackStats); };
    cmdSelectFiles.Click = [this] { run(kListedFiles); };
}

void frmNimboForm::Form_Load()
{
    Move(Left(), Top(), 10070, 9030);
    // The rows lie 480 twips apart, at 240, 720, 1200 and 1680, with each box 40 higher than its
    // label. The network box is narrower: it ends at 5700 to leave room for its Browse button at
    // 5800 and the accuracy box at 7000.
    const std::pair<forms::Label*, forms::TextBox*> rows[] = {
        {&Label1, &polygontext}, {&Label2, &gpxtext}, {&Label3, &origintext}, {&Label4, &networktext}};
    int y = 240;
    for (const auto& [label, box] : rows) {
        label->Move(240, static_cast<float>(y), 2200, 255);
        box->Move(2500, static_cast<float>(y - 40), box == &networktext ? 3200 : 4400, 315);
        y += 480;
    }
    cmdPolyExplore.Move(7000, 200, 1200, 345);
    cmdexplorepoly.Move(8300, 200, 1500, 345);
    cmdGPXExplore.Move(7000, 680, 1200, 345);
    cmdexplore2.Move(8300, 680, 1500, 345);
    cmdOriginBrowse.Move(7000, 1160, 1200, 345);
    cmdexplore3.Move(8300, 1160, 1500, 345);
    cmdNetworkBrowse.Move(5800, 1640, 1100, 345);
    chkaccuracy.Move(7000, 1660, 2800, 300);
    statuswindow.Move(240, 2160, 9500, 2600);
    cmdGo.Move(240, 4860, 3000, 500);
    cmdstats.Move(3400, 4860, 3000, 500);
    // Separates the analyses above from the file selection tool below.
    Line1.Points(15, 5560, ScaleWidth() - 15, 5560);
    Label6.Move(240, 5680, 6000, 480);
    Label7.Move(240, 6300, 3600, 255);
    filelisttext.Move(3900, 6260, 4400, 315);
    cmdfileListBrowse.Move(8400, 6240, 1200, 345);
    Label8.Move(240, 6780, 3600, 255);
    filesgpxdir.Move(3900, 6740, 4400, 315);
    browsefilesGPX.Move(8400, 6720, 1200, 345);
    Label9.Move(240, 7260, 3600, 255);
    desttext.Move(3900, 7220, 4400, 315);
    cmdBrowseDest.Move(8400, 7200, 1200, 345);
    cmdSelectFiles.Move(3900, 7700, 3000, 450);

    desttext.Text(DefaultTrackDirectory);
    filesgpxdir.Text(PolyDir);
    filelisttext.Text("");
    // The GPX box falls back on the default track folder, while the source box above takes PolyDir
    // even when it is empty.
    gpxtext.Text(PolyDir.empty() ? DefaultTrackDirectory : PolyDir);
    // A fallback path is only shown; the setting stays empty until a file is chosen by browsing.
    polygontext.Text(storedOrFirstLoaded(PolyFile));
    origintext.Text(storedOrFirstLoaded(OriginFile));
    networktext.Text(storedOrFirstLoaded(NetworkFile));
    // The setting is tested, not the text box, which may be showing the first loaded file instead.
    // Without a stored network file the check box keeps its state.
    if (!NetworkFile.empty())
        chkaccuracy.Value(NetworkDoAccuracy != 0 ? forms::vbChecked : forms::vbUnchecked);
    statuswindow.Clear();
}

void frmNimboForm::chooseFile(TrackFile which)
{
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Open,
        .filter = which == TrackFile::FileList ? std::string(kListFilter) : OpenFilterOf(kOverlayDialog),
        .flags = kNimboOpenFlags,
        .initDir = ""});
    // A cancelled dialog leaves both the box and the setting as they were.
    if (!chosen)
        return;
    const std::string& path = *chosen;
    switch (which) {
    case TrackFile::Polygon:
        PolyFile = path;
        polygontext.Text(path);
        break;
    case TrackFile::Origin:
        OriginFile = path;
        origintext.Text(path);
        break;
    case TrackFile::Network:
        NetworkFile = path;
        networktext.Text(path);
        break;
    // The list file has no setting behind it, so it lasts only until the next load empties the
    // box.
    case TrackFile::FileList: filelisttext.Text(path); break;
    }
}

void frmNimboForm::chooseFolder(forms::TextBox& box, const std::string& startFolder, bool storeAsGpxFolder)
{
    const std::string folder = forms::BrowseForFolder(this, "Select Directory", startFolder);
    // An empty result means no folder was picked, so neither the box nor PolyDir may be
    // overwritten.
    if (folder.empty())
        return;
    box.Text(folder);
    if (storeAsGpxFolder)
        PolyDir = folder;
}

void frmNimboForm::run(int command)
{
    // The same three argument positions carry list file, source folder and destination for the
    // listed files, but polygon, GPX folder and origin for the other two commands. The network
    // path and the accuracy flag are sent in either case.
    const bool listed = command == kListedFiles;
    CallControl("nimbo",
        {I2Arg(command), TextArg(listed ? filelisttext.Text() : polygontext.Text()),
            TextArg(listed ? filesgpxdir.Text() : gpxtext.Text()),
            TextArg(listed ? desttext.Text() : origintext.Text()), TextArg(networktext.Text()),
            I4Arg(chkaccuracy.Value() == forms::vbChecked ? 1 : 0), R8Arg(0)});
}

// Lines add up over several runs, since only Form_Load clears the list.
void frmNimboForm::addStatusLine(const std::string& line) { statuswindow.AddItem(line); }

} // namespace mapwright
