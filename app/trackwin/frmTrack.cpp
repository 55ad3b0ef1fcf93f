// The per-file window's frame: its controls and their places, the tab pages, Refresh, Cancel and
// closing. The lists, the editing commands and the file's tools live in the files beside it.
#include "app/trackwin/frmTrack.h"

#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/text/form_helpers.h"
#include "app/text/text_style.h"
#include "app/trackwin/track_calls.h"

namespace mapwright {
namespace {

// The window's inner area when it opens, in twips.
constexpr double kInnerWidth = 11890;
constexpr double kInnerHeight = 5625;
// Where a tab page sits while it shows, and where it waits while another shows.
constexpr float kFrameTop = 480;
constexpr float kFrameLeft = 240;
// Far enough left that a waiting page lies outside the window.
constexpr float kFrameAway = -20000;
constexpr float kTabLeft = 105;
constexpr float kTabTop = 120;
// Places on the Track Points page.
constexpr float kTrackListHeight = 1900;
constexpr float kTrackNameTop = 1925;
constexpr float kPointListTop = 2150;
// The labels of the Properties page that show the file.
constexpr float kFileLabelWidth = 15000;
constexpr float kFileLabelLeft = 1300;
// Buttons along the bottom edge.
constexpr float kButtonWidth = 1215;
constexpr float kButtonHeight = 375;
constexpr float kEdgeGap = 75;
constexpr float kBottomMargin = 480;
// Ctrl+A reaches a key press handler as control character 1.
constexpr int kSelectAllKeyAscii = 1;
// Page numbers count from 0 in the order the constructor adds the tabs; they also index
// frameActive_ and the frames in showFrame().
constexpr int kTabTrackPoints = 1;
constexpr int kTabWayPoints = 2;

// The texts of the File Information page with their longest lengths (0 no limit).
struct InformationField {
    const char* caption;
    int maxLength;
};
constexpr InformationField kInformationFields[8] = {{"Name", 255}, {"Description", 0}, {"Author", 255},
    {"Author's Email", 255}, {"URL", 255}, {"URL Name", 255}, {"Time/Date", 255}, {"Keywords", 255}};

} // namespace

CoordinateLayout LayoutOfCoordinateType(int coordinateType)
{
    return coordinateType == 0 ? CoordinateLayout::Utm : CoordinateLayout::LatLong;
}

// Sets what stays the same for the window's life: captions, list behaviour and handlers. Places
// and columns wait for Form_Load().
frmTrackForm::frmTrackForm() : TrackWindowBase("frmTrack")
{
    TabStrip1.AddTab(0, "Properties", "Properties");
    TabStrip1.AddTab(0, "Points", "Track Points");
    TabStrip1.AddTab(0, "wPoints", "WayPoints");
    TabStrip1.AddTab(0, "fInfo", "File Information");
    for (forms::PictureBox* frame : {&PicFrame0, &PicFrame1, &PicFrame2, &PicFrame3}) {
        frame->BorderStyle(0);
        frame->ScaleMode(forms::vbTwips);
    }
    lblNameCaption.Caption("Name :");
    lblPathCaption.Caption("Location :");
    lblStatsCaption.Caption("Stats :");
    for (forms::Label* label : {&lblName, &lblPath, &lblStats})
        label->Caption("Loading...");
    lblColorCaption.Caption("Track Color");
    picColor.BorderStyle(forms::vbFixedSingle);
    lblAllTracks.Caption("(apply to all tracks in file)");
    lblAllTracks.FontBold(true);
    // A doubled ampersand shows as one; a single one would mark the next character as the access
    // key.
    cmd_strip.Caption("Strip time, heart rate, cadence && power from all tracks in file");
    Command1.Caption("Strip only heart rate, cadence && power from all tracks in file");
    cmd_addelevation.Caption("Correct elevation using DEM");
    cmdSmooth.Caption("Filter (smooth) Elevation Data");
    tracknamelbl.FontBold(true);
    // Label, box and kInformationFields entry belong together by position, so a change of order
    // has to be made in all three, and in the same arrays in placeControls().
    forms::Label* labels[8] = {&lblText1, &lblText2, &lblText3, &lblText4, &lblText5, &lblText6, &lblText7, &lblText8};
    forms::TextBox* texts[8] = {&Text1, &Text2, &Text3, &Text4, &Text5, &Text6, &Text7, &Text8};
    for (int i = 0; i < 8; ++i) {
        labels[i]->Caption(kInformationFields[i].caption);
        texts[i]->MaxLength(kInformationFields[i].maxLength);
    }
    // The Time/Date text can be read and copied but not typed over; the button-face colour shows
    // that.
    Text7.Locked(true);
    Text7.BackColor(forms::vbButtonFace);
    cmdGotoURL.Caption("Goto");
    cmdOK.Caption("OK");
    cmdOK.Default(true);
    cmdCancel.Caption("Cancel");
    cmdCancel.Cancel(true);
    cmdRefresh.Caption(kRefreshCaption);
    cmdRefresh.FontBold(true);
    // Hidden until TabStrip1_Click() opens one of the two pages with point lists.
    cmdRefresh.Visible(false);
    for (forms::Menu* menu : {&mnuRightClick, &mnutRightClick, &mnuwRightClick})
        menu->Visible(false);
    for (forms::ListView* list : {&tracks, &points, &wpoints}) {
        list->MultiSelect(true);
        list->FullRowSelect(true);
        // Selected rows stay marked while another control has the focus.
        list->HideSelection(false);
        list->LabelEdit(forms::lvwManual);
    }
    wpoints.OLEDragMode(forms::vbOLEDragAutomatic);
    wpoints.OLEDropMode(forms::vbOLEDropManual);

    TabStrip1.Click = [this] { TabStrip1_Click(); };
    cmdRefresh.Click = [this] { cmdRefresh_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    picColor.Click = [this] { picColor_Click(); };
    cmd_strip.Click = [this] { cmd_strip_Click(); };
    Command1.Click = [this] { Command1_Click(); };
    cmdSmooth.Click = [this] { cmdSmooth_Click(); };
    cmd_addelevation.Click = [this] { cmd_addelevation_Click(); };
    cmdGotoURL.Click = [this] { cmdGotoURL_Click(); };
    Text5.DblClick = [this] { cmdGotoURL_Click(); };
    tracks.ColumnClick = [this](forms::ColumnHeader& c) { tracks_ColumnClick(c); };
    points.ColumnClick = [this](forms::ColumnHeader& c) { points_ColumnClick(c); };
    wpoints.ColumnClick = [this](forms::ColumnHeader& c) { wpoints_ColumnClick(c); };
    points.KeyDown = [this](int& k, int s) { points_KeyDown(k, s); };
    wpoints.KeyDown = [this](int& k, int s) { wpoints_KeyDown(k, s); };
    tracks.MouseDown = [this](int b, int s, float x, float y) { tracks_MouseDown(b, s, x, y); };
    points.MouseDown = [this](int b, int s, float x, float y) { points_MouseDown(b, s, x, y); };
    wpoints.MouseDown = [this](int b, int s, float x, float y) { wpoints_MouseDown(b, s, x, y); };
    tracks.DblClick = [this] { tracks_DblClick(); };
    points.DblClick = [this] { points_DblClick(); };
    wpoints.DblClick = [this] { wpoints_DblClick(); };
    wpoints.OLEDragDrop = [this](forms::DataObject& d, int&, int, int, float, float) { wpoints_OLEDragDrop(d); };
    mnuShowPoints.Click = [this] { mnuShowPoints_Click(); };
    mnuDelPoints.Click = [this] { mnuDelPoints_Click(); };
    mnuConvWaypoint.Click = [this] { mnuConvWaypoint_Click(); };
    mnuEdWp.Click = [this] { mnuEdWp_Click(); };
    mnuGotoURL.Click = [this] { mnuGotoURL_Click(); };
    mnuDelWp.Click = [this] { mnuDelWp_Click(); };
    mnuDeleteTrack.Click = [this] { mnuDeleteTrack_Click(); };
    mnuTrackProps.Click = [this] { mnuTrackProps_Click(); };
}

// The order matters at the end: placeControls() gives the positions from which Form_Resize() works
// out the widths and heights.
void frmTrackForm::Form_Load()
{
    // Lets Form_KeyPress() see a key before the text box that has the focus.
    KeyPreview(true);
    SetClientSize(*this, kInnerWidth, kInnerHeight);
    TabStrip1.Move(kTabLeft, kTabTop);
    for (forms::PictureBox* frame : {&PicFrame0, &PicFrame1, &PicFrame2, &PicFrame3}) {
        frame->Move(kFrameAway, kFrameTop);
        frame->ZOrder(0);
    }
    showFrame(0);
    warned = 0;
    placeControls();
    buildTrackColumns();
    buildPointColumns(LayoutOfCoordinateType(CoordinateType));
    buildWaypointColumns(LayoutOfCoordinateType(CoordinateType));
    // The caption is more than a title: fileArgument(), makeCurrentTarget() and Form_Unload()
    // identify the file by it, so it has to name the file before a command runs.
    Caption("Loading, please wait");
    Form_Resize();
}

// Gives the places that don't depend on the window's size; Form_Resize() then stretches the lists
// and the file labels and puts the bottom buttons in place.
void frmTrackForm::placeControls()
{
    constexpr float kLabelRowStep = 360;
    constexpr float kCaptionLeft = 120;
    lblNameCaption.Move(kCaptionLeft, 240, 1100, 255);
    lblName.Move(kFileLabelLeft, 240, static_cast<float>(kInnerWidth) - kFileLabelLeft, 255);
    lblPathCaption.Move(kCaptionLeft, 240 + kLabelRowStep, 1100, 255);
    lblPath.Move(kFileLabelLeft, 240 + kLabelRowStep, kFileLabelWidth, 255);
    lblStatsCaption.Move(kCaptionLeft, 240 + 2 * kLabelRowStep, 1100, 255);
    lblStats.Move(kFileLabelLeft, 240 + 2 * kLabelRowStep, kFileLabelWidth, 255);
    lblColorCaption.Move(kCaptionLeft, 1560, 1100, 255);
    picColor.Move(kFileLabelLeft, 1500, 615, 375);
    lblAllTracks.Move(2040, 1560, 4000, 255);
    float buttonTop = 2160;
    for (forms::CommandButton* b : {&cmd_strip, &Command1, &cmd_addelevation, &cmdSmooth}) {
        b->Move(kCaptionLeft, buttonTop, 6200, 420);
        buttonTop += 540;
    }

    tracks.Move(0, 0, -1, kTrackListHeight);
    tracknamelbl.Move(50, kTrackNameTop, 10000, 225);
    points.Move(0, kPointListTop);
    wpoints.Move(0, 0);

    forms::Label* labels[8] = {&lblText1, &lblText2, &lblText3, &lblText4, &lblText5, &lblText6, &lblText7, &lblText8};
    forms::TextBox* texts[8] = {&Text1, &Text2, &Text3, &Text4, &Text5, &Text6, &Text7, &Text8};
    constexpr float kTextLeft = 1700;
    constexpr float kTextWidth = 7000;
    constexpr float kTextHeight = 315;
    constexpr float kDescriptionHeight = 1095;
    // Each row starts 90 twips below the one before: the name at 120, the description at 120 + 315
    // + 90 = 525, and the author, after the taller description box, at 525 + 1095 + 90 = 1710.
    float top = 120;
    for (int i = 0; i < 8; ++i) {
        const float height = texts[i] == &Text2 ? kDescriptionHeight : kTextHeight;
        labels[i]->Move(kCaptionLeft, top + 30, 1500, 255);
        // The URL box gives up 1000 twips to the Goto button: it ends at 1700 + 6000 = 7700 and
        // the button starts at 1700 + 7000 - 900 = 7800.
        texts[i]->Move(kTextLeft, top, texts[i] == &Text5 ? kTextWidth - 1000 : kTextWidth, height);
        if (texts[i] == &Text5)
            cmdGotoURL.Move(kTextLeft + kTextWidth - 900, top - 15, 900, kTextHeight + 30);
        top += height + 90;
    }
    // Only the size is set here; left and top are kept as they are until Form_Resize() works them
    // out from the window's edges.
    for (forms::CommandButton* b : {&cmdOK, &cmdCancel, &cmdRefresh})
        b->Move(b->Left(), b->Top(), kButtonWidth, kButtonHeight);
    cmdRefresh.Width(2600);
}

// Works from the outside in: the tab strip follows the window, the pages and lists follow the
// strip, and the file labels follow their page. Each size is checked before it is set, so a very
// small window keeps the last usable size instead of getting a negative one.
void frmTrackForm::Form_Resize()
{
    const auto w = static_cast<int16_t>(ScaleWidth());
    const auto h = static_cast<int16_t>(ScaleHeight());
    if (w - TabStrip1.Left() - kEdgeGap > 0)
        TabStrip1.Width(w - TabStrip1.Left() - kEdgeGap);
    // Leaves room for the buttons below. With an inner height of 5625 the strip is 5625 - 120 -
    // 555 = 4950 high and ends at 5070, and the buttons start at 5625 - 480 = 5145, a gap of 75.
    if (h - TabStrip1.Top() - 555 > 0)
        TabStrip1.Height(h - TabStrip1.Top() - 555);
    const float stripWidth = TabStrip1.Width();
    const float stripHeight = TabStrip1.Height();
    for (forms::PictureBox* frame : {&PicFrame0, &PicFrame1, &PicFrame2, &PicFrame3}) {
        if (stripWidth > kFrameLeft)
            frame->Width(stripWidth - kFrameLeft);
        if (stripHeight > kFrameTop)
            frame->Height(stripHeight - kFrameTop);
    }
    if (stripWidth > 270)
        for (forms::ListView* list : {&tracks, &points, &wpoints})
            list->Width(stripWidth - 270);
    if (stripHeight > kFrameTop) {
        wpoints.Height(stripHeight - kFrameTop);
        if (stripHeight > kPointListTop + 330)
            points.Height(stripHeight - kPointListTop - 330);
    }
    if (h > kBottomMargin) {
        for (forms::CommandButton* b : {&cmdOK, &cmdCancel, &cmdRefresh})
            b->Top(h - kBottomMargin);
        // Placed from the right edge, so Cancel has to come before OK, which takes its place from
        // it. At a width of 11890 Cancel starts at 11890 - 1215 - 75 = 10600 and OK at 9310.
        cmdCancel.Left(w - cmdCancel.Width() - kEdgeGap);
        cmdOK.Left(cmdCancel.Left() - cmdOK.Width() - kEdgeGap);
        cmdRefresh.Left(kTabLeft);
    }
    // Comes after the pages are sized, because the labels run to the right edge of the Properties
    // page.
    for (forms::Label* label : {&lblName, &lblPath, &lblStats})
        if (PicFrame0.ScaleWidth() > label->Left())
            label->Width(PicFrame0.ScaleWidth() - label->Left());
}

// Makes Ctrl+A select the whole text of the box that has the focus; with any other control active
// the key passes on unchanged.
void frmTrackForm::Form_KeyPress(int& KeyAscii)
{
    if (KeyAscii != kSelectAllKeyAscii)
        return;
    auto* box = dynamic_cast<forms::TextBox*>(ActiveControl());
    if (!box)
        return;
    box->SelStart(0);
    box->SelLength(static_cast<int>(box->Text().size()));
    // Zero swallows the key, so the text box doesn't handle it as well.
    KeyAscii = 0;
}

// Runs however the window is closed. A failure to cancel the elevation work is ignored, so the
// window still leaves the list of open windows, where its caption is the key.
void frmTrackForm::Form_Unload(int& /*Cancel*/)
{
    forms::IgnoreErrors([] { CancelElevationAssignment(); });
    RemoveTrackWindow(Caption());
}

// Shows one page and moves, disables and hides the other three, so that their controls can't take
// the focus. frameActive_ records the choice, and cmdRefresh_Click() reads it to decide which list
// to fill.
void frmTrackForm::showFrame(int index)
{
    forms::PictureBox* frames[4] = {&PicFrame0, &PicFrame1, &PicFrame2, &PicFrame3};
    for (int i = 0; i < 4; ++i) {
        frames[i]->Left(i == index ? kFrameLeft : kFrameAway);
        frames[i]->Enabled(i == index);
        frames[i]->Visible(i == index);
        frameActive_[i] = i == index;
    }
}

void frmTrackForm::TabStrip1_Click()
{
    forms::Tab* tab = TabStrip1.SelectedItem();
    if (!tab)
        return;
    // Tabs count from 1, pages from 0.
    const int index = tab->Index() - 1;
    showFrame(index);
    // The button stays visible once shown, also when the user goes back to another page.
    if (index == kTabTrackPoints || index == kTabWayPoints)
        cmdRefresh.Visible(true);
}

// Rows come back as events and are written into the window named here, so this has to run before
// each request for rows.
void frmTrackForm::makeCurrentTarget() { CurrentTrackWindow = FindTrackWindow(Caption()); }

// A Yes is remembered in warned until the window loads again, and the callers' check of warned
// then skips the question. A No leaves it at 0, so the next large fill asks again.
bool frmTrackForm::askLargeTable()
{
    if (forms::MsgBox(kLargeTableQuestion, forms::vbYesNo | forms::vbQuestion) == forms::vbYes)
        warned = -1;
    return warned != 0;
}

// Fills the track list whichever page is showing, then only the list of the page in front:
// waypoints, which may need the large-table question first, or the points of a track.
void frmTrackForm::cmdRefresh_Click()
{
    // Rows that arrive for a file the window's size question covers: the file's whole point count.
    constexpr int32_t kLargeFilePoints = 5000;
    if (cmdRefresh.Caption() != kRefreshCaption)
        cmdRefresh.Caption(kRefreshCaption);
    cmdRefresh.Enabled(true);
    // The lists this fill leaves as they are are brought to the compacted file's numbers too.
    bringRowsInStep();
    makeCurrentTarget();
    tracks.ListItems.Clear();
    RequestLayerRows(fileArgument(), LayerRows::SummaryAndTracks);
    // Reading the count here relies on the rows arriving while the request runs. List rows count
    // from 1.
    if (tracks.ListItems.Count() > 0)
        tracks.ListItems(1).Selected(true);
    if (frameActive_[kTabWayPoints]) {
        const int layer = FindLayerIndex(lblPath.Caption());
        // A file that isn't found among the layers has no known size; it is filled without a
        // question, and this window doesn't ask again.
        if (layer < 0)
            warned = -1;
        else if (Layers[static_cast<size_t>(layer)].NumPoints >= kLargeFilePoints && warned == 0)
            askLargeTable();
        // A file of 4999 points fills at once; one of 5000 fills only after a Yes, now or earlier.
        const bool small = layer >= 0 && Layers[static_cast<size_t>(layer)].NumPoints < kLargeFilePoints;
        if (small || warned != 0) {
            // Emptied only when the fill is certain, so a No leaves the rows in the list.
            wpoints.ListItems.Clear();
            // Named again because the question box lets other messages run, and the target is
            // shared by all per-file windows.
            makeCurrentTarget();
            RequestTrackRows(fileArgument(), kFileWaypoints);
        }
    }
    if (frameActive_[kTabTrackPoints])
        mnuShowPoints_Click();
}

// Stops a running elevation assignment before the window starts to close; Form_Unload() cancels
// again, which covers the other ways of closing.
void frmTrackForm::cmdCancel_Click()
{
    forms::IgnoreErrors([] { CancelElevationAssignment(); });
    forms::Unload(*this);
}

} // namespace mapwright
