// The main window's bands: the top strip (toolbars, info bar, tile-set box), the map, and the
// lower pane with the file browser, its buttons and the loaded-file list above the status bar.
// Everything is placed in twips for the current client size.
#include "app/main/main_layout.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/files/layer_list.h"
#include "app/files/open_formats.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/list_columns.h"
#include "app/shell/settings_vars.h"
#include "app/text/coordinate_text.h"
#include "app/text/form_helpers.h"

namespace mapwright {
namespace {

constexpr int32_t kToolbarFrameHeight = 510;
constexpr int32_t kInfoBarWidth = 4995;
// What parts the info bar's texts where their places leave them no room of their own.
constexpr const char* kTextGap = " ";
// The info bar's font size; where a narrowed bar leaves its texts too little room even one after
// the other, the size goes down in steps to the least.
constexpr float kInfoBarFontPoints = 8.5f;
constexpr float kInfoBarLeastFontPoints = 6.5f;
constexpr float kInfoBarFontStep = 0.5f;
// The bar's separators: each is drawn this many pixels left of what it parts (the scale, the
// bar's end); the scale keeps a margin before the end's.
constexpr float kSeparatorRoomPixels = 7;
constexpr float kScaleEndMarginPixels = 4;
// Where the first text starts when the texts stand one after the other: just past the bar's own
// first separator.
constexpr float kPackedFirstLeftPixels = 4;
// The info bar gives way to the tile-set box on a narrow window, down to this share of its width;
// its texts move closer together in step.
constexpr float kInfoBarNarrowestShare = 0.7f;
constexpr int32_t kTileComboWidth = 1695;
constexpr int32_t kDriveListWidth = 2175;
constexpr int32_t kFileViewWidth = 2415;
constexpr int32_t kButtonColumnWidth = 1050;
// Room around a button's caption (its frame and padding), in pixels.
constexpr int kButtonCaptionPaddingPixels = 16;
constexpr int32_t kSplitterWidth = 75;
// The ten view toggles share the 230 pixels of their strip; the eleven mouse tools share 256.
constexpr int kToggleStripPixels = 230;
constexpr int kMouseToolStripPixels = 256;
constexpr int kToggleButtonPixels = 23;
constexpr int kToggleButtonHeightPixels = 22;

// The seven row icons: a plain file, a modified one, a graph, a training file and a course,
// each of the last two also modified.
QPixmap rowIcon(QColor fill, bool modified)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(fill);
    p.drawRect(2, 1, 11, 13);
    if (modified) {
        p.setBrush(QColor(220, 30, 30));
        p.setPen(Qt::NoPen);
        p.drawEllipse(9, 9, 6, 6);
    }
    return picture;
}

int captionPixels(const forms::Control& control, const std::string& caption)
{
    return QFontMetrics(control.widget()->font()).horizontalAdvance(QString::fromStdString(caption));
}

// A text of the info bar and its place in twips on a bar of full width.
struct PlacedText {
    const std::string* text;
    int32_t place;
};

// Where the info bar's coordinates and then its scale start (pixels), in the largest size of the
// bar's font at which they fit before `end`, which the bar then takes. `px` is twips per pixel of
// the bar. The desktop's font may be wider than the one the places were set for, and a narrowed
// bar brings them closer: the texts stand at their places where they can, else one after the
// other, else in a smaller size of the font, and never over each other.
std::vector<float> fitInfoBarTexts(
    forms::PictureBox& bar, const std::vector<PlacedText>& coordinates, PlacedText scale, float px, float end)
{
    QFont font = bar.widget()->font();
    for (float points = kInfoBarFontPoints;; points -= kInfoBarFontStep) {
        font.setPointSizeF(points);
        const QFontMetricsF metrics(font);
        auto widthOf = [&](const std::string& text) {
            return static_cast<float>(metrics.horizontalAdvance(QString::fromStdString(text)));
        };
        std::vector<InfoBarText> placed, packed;
        for (const PlacedText& text : coordinates) {
            placed.push_back({widthOf(*text.text), std::round(text.place / px)});
            packed.push_back({placed.back().width, packed.empty() ? kPackedFirstLeftPixels : 0});
        }
        const InfoBarText scaleText{widthOf(*scale.text), std::round(scale.place / px)};
        const float gap = widthOf(kTextGap);
        const float scaleEnd = end - kScaleEndMarginPixels;
        const InfoBarLayout atPlaces = infoBarLefts(placed, scaleText, gap, kSeparatorRoomPixels, scaleEnd);
        const InfoBarLayout oneAfterAnother = infoBarLefts(packed, scaleText, gap, kSeparatorRoomPixels, scaleEnd);
        const bool least = points - kInfoBarFontStep < kInfoBarLeastFontPoints;
        if (!atPlaces.fits && !oneAfterAnother.fits && !least)
            continue;
        // The same size at the next paint changes nothing, so the change of size paints once more.
        if (bar.FontSize() != points)
            bar.FontSize(points);
        return atPlaces.fits ? atPlaces.lefts : oneAfterAnother.lefts;
    }
}

QPixmap arrowPicture(int width, int height, bool up, bool hot)
{
    QPixmap picture(width, height);
    picture.fill(hot ? QColor(180, 200, 230) : QColor(212, 208, 200));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(70, 70, 70));
    p.setPen(Qt::NoPen);
    const double cx = width / 2.0, cy = height / 2.0;
    if (width >= height) {
        const double d = up ? -1 : 1;
        const QPointF tri[] = {{cx - 4, cy - 1.5 * d}, {cx + 4, cy - 1.5 * d}, {cx, cy + 1.5 * d}};
        p.drawPolygon(tri, 3);
    } else {
        const double d = up ? -1 : 1; // "up" here points left
        const QPointF tri[] = {{cx - 1.5 * d, cy - 4}, {cx - 1.5 * d, cy + 4}, {cx + 1.5 * d, cy}};
        p.drawPolygon(tri, 3);
    }
    return picture;
}

} // namespace

int32_t lowerPaneHeight(int32_t height, bool collapsed, int tppY)
{
    if (height < 30 * tppY)
        height = 200 * tppY;
    if (collapsed)
        return 21 * tppY;
    return height - (height - 9 * tppY) % (15 * tppY);
}

InfoBarLayout infoBarLefts(
    const std::vector<InfoBarText>& coordinates, InfoBarText scale, float gap, float separatorRoom, float end)
{
    InfoBarLayout layout;
    float firstFree = 0;
    for (const InfoBarText& text : coordinates) {
        layout.lefts.push_back(std::max(text.place, firstFree));
        firstFree = layout.lefts.back() + text.width + gap;
    }
    const float scaleLeft = std::max(std::min(scale.place, std::floor(end - scale.width)), firstFree + separatorRoom);
    layout.lefts.push_back(scaleLeft);
    layout.fits = scaleLeft + scale.width <= end;
    return layout;
}

void frmMainForm::buildLayout()
{
    infoScaleX = 3960;

    for (QColor c : {QColor(250, 250, 250), QColor(250, 250, 250), QColor(120, 200, 120), QColor(250, 220, 120),
             QColor(250, 220, 120), QColor(140, 180, 250), QColor(140, 180, 250)})
        imgIcons.Add(rowIcon(c, imgIcons.Count() == 1 || imgIcons.Count() == 4 || imgIcons.Count() == 6));
    activeTracks.SmallIcons(&imgIcons);
    activeTracks.Checkboxes(true);
    activeTracks.MultiSelect(true);
    activeTracks.FullRowSelect(true);
    activeTracks.LabelEdit(forms::lvwAutomatic);
    activeTracks.OLEDropMode(forms::vbOLEDropManual);
    OLEDropMode(true);
    fileView.ColumnHeaders.Clear();
    fileView.ColumnHeaders.Add(0, "Filename", "Filename", kFileViewWidth - 330);
    fileView.MultiSelect(true);
    fileView.FullRowSelect(true);
    // A row is a file on the disk by its name, which "Add File >>" loads: it takes no new name.
    fileView.LabelEdit(forms::lvwManual);
    File1.Visible(false);
    File1.Pattern(OpenPatternOf(kFileBrowser));

    // The window bears the application's title: a later start finds and raises the window by it.
    Caption(forms::App.Title());
    cmdAddTrack.Caption("Add File >>");
    cmdAddDir.Caption("Add All >>");
    cmdRemoveTrack.Caption("Unload File");
    toggleslabel.Caption("Toggles:");
    // A small serif face, so the label fits the gap between the two toolbars.
    toggleslabel.FontName("serif");
    toggleslabel.FontSize(5.5f);
    toggleslabel.AutoSize(true);
    frametoolbar.Caption("");
    cmbTileSet.FontSize(8.5f);
    picInfo.FontBold(true);
    picInfo.FontSize(kInfoBarFontPoints);
    picInfo.ScaleMode(forms::vbPixels);
    picInfo.Paint = [this] { picInfo_Paint(); };
    refillTileSetCombo();

    wireFileEvents();
    wireSplitters();
    connectControlEvents();
    placeFixedElements();
}

void frmMainForm::fillListsFromSettings()
{
    RebuildFileList();
    bSettingTileCombo = true;
    refillTileSetCombo();
    bSettingTileCombo = false;
    forms::IgnoreErrors([&] { Drive1.Drive(DefaultTrackDirectory); });
    forms::IgnoreErrors([&] { Dir1.Path(DefaultTrackDirectory); });
    Dir1_Change();
}

void frmMainForm::wireFileEvents()
{
    activeTracks.ItemCheck = [this](forms::ListItem& row) {
        ToggleTrack(row.Key());
        RepaintMap();
    };
    activeTracks.BeforeLabelEdit = [this](int&) { ListHasFocus = true; };
    activeTracks.AfterLabelEdit = [this](int& Cancel, std::string& NewString) {
        activeTracks_AfterLabelEdit(Cancel, NewString);
    };
    activeTracks.ColumnClick = [this](forms::ColumnHeader& column) { activeTracks_ColumnClick(column); };
    activeTracks.KeyDown = [this](int& KeyCode, int Shift) { activeTracks_KeyDown(KeyCode, Shift); };
    activeTracks.MouseDown = [this](int Button, int Shift, float X, float Y) {
        activeTracks_MouseDown(Button, Shift, X, Y);
    };
    activeTracks.DblClick = [this] { centerOnSelectedFiles(); };
    activeTracks.MouseMove = [this](int, int, float, float) { setMinimizeImages(); };
    activeTracks.GotFocus = [this] { ListHasFocus = true; };
    activeTracks.LostFocus = [this] { ListHasFocus = false; };
    activeTracks.OLEDragDrop = [this](forms::DataObject& Data, int&, int, int, float, float) {
        if (!Data.files.empty())
            dropFiles(Data.files);
    };
    cmdAddTrack.Click = [this] { cmdAddTrack_Click(); };
    fileView.DblClick = [this] { cmdAddTrack_Click(); };
    cmdAddDir.Click = [this] { cmdAddDir_Click(); };
    cmdRemoveTrack.Click = [this] { cmdRemoveTrack_Click(); };
    Drive1.Change = [this] { Drive1_Change(); };
    Dir1.Change = [this] { Dir1_Change(); };
    cmbTileSet.Click = [this] { cmbTileSet_Click(); };
    cmdMinimize.Click = [this] { cmdMinimize_Click(); };
    cmdMinimizeLeft.Click = [this] { cmdMinimizeLeft_Click(); };
    // Lit while the pointer is over them; any other move of the pointer puts them back.
    cmdMinimize.MouseMove = [this](
                                int, int, float, float) { cmdMinimize.Picture(arrowPicture(81, 3, bMinimized, true)); };
    cmdMinimizeLeft.MouseMove = [this](int, int, float, float) {
        cmdMinimizeLeft.Picture(arrowPicture(3, 17, !bLeftMinimized, true));
    };
}

int32_t frmMainForm::buttonColumnWidth()
{
    int widest = 0;
    for (forms::CommandButton* b : {&cmdAddTrack, &cmdAddDir, &cmdRemoveTrack})
        widest = std::max(widest, captionPixels(*b, b->Caption()));
    // The buttons sit 5 pixels in from each side of the column.
    const int32_t needed = (widest + kButtonCaptionPaddingPixels + 10) * twipsPerPixelX;
    return std::max(kButtonColumnWidth, needed);
}

void frmMainForm::dockStatusBar(int32_t width, int32_t height)
{
    // Nothing places the bar but this: it stands along the bottom edge over the whole width, a
    // line of its font high, in front of the lower pane.
    const auto barHeight = static_cast<float>(StatusBar1.widget()->sizeHint().height() * twipsPerPixelY);
    StatusBar1.Move(0, height - barHeight, static_cast<float>(width), barHeight);
    StatusBar1.ZOrder(0);
}

void frmMainForm::placeFixedElements()
{
    MainMenus& m = menus();
    const int px = twipsPerPixelX, py = twipsPerPixelY;
    hsplitter.Left(0);
    frametoolbar.Move(0, -90, ScaleWidth(), kToolbarFrameHeight);
    m.Toolbar1.Width(static_cast<float>(kMouseToolStripPixels * px));
    m.Toolbar1.ButtonWidth(static_cast<float>(kToggleButtonPixels * px));
    m.Toolbar1.ButtonHeight(static_cast<float>(kToggleButtonHeightPixels * px));
    m.ToolbarSelectShow.Width(static_cast<float>(kToggleStripPixels * px));
    m.ToolbarSelectShow.ButtonWidth(static_cast<float>(kToggleButtonPixels * px));
    m.ToolbarSelectShow.ButtonHeight(static_cast<float>(kToggleButtonHeightPixels * px));
    picInfo.Move(0, 24, kInfoBarWidth);
    mapTop_ = static_cast<int32_t>(frametoolbar.Top() + frametoolbar.Height());
    mapHeight_ = static_cast<int32_t>(ScaleHeight()) - mapTop_ - 200 * py;
    m.Toolbar1.Move(3 * px, 45, -1, 22 * px);
    toggleslabel.Move(m.Toolbar1.Left() + m.Toolbar1.Width() + 5 * px, 220);
    m.ToolbarSelectShow.Move(m.Toolbar1.Left() + m.Toolbar1.Width() + 40 * px, 45, -1, 22 * px);
    picInfo.Height(static_cast<float>(mapTop_ - 24 - 2 * py));
    cmbTileSet.Width(kTileComboWidth);
    Drive1.Width(kDriveListWidth);
    Dir1.Width(kDriveListWidth);
    fileView.Width(kFileViewWidth);
    picAddRemove.ScaleMode(forms::vbTwips);
    picAddRemove.Width(static_cast<float>(buttonColumnWidth()));
    cmdMinimize.Move(0, 0, 1220, 40);
    cmdMinimizeLeft.Move(0, 0, 40, 260);
    cmdMinimize.Stretch(true);
    cmdMinimizeLeft.Stretch(true);
    setMinimizeImages();
    activeListHeight = static_cast<int32_t>(ScaleHeight()) - (mapTop_ + mapHeight_);
    layOut();
}

void frmMainForm::layOut()
{
    forms::ErrorTrap trap("frmMain", "Form_Resize");
    MainMenus& m = menus();
    const int px = twipsPerPixelX, py = twipsPerPixelY;
    const auto W = static_cast<int32_t>(ScaleWidth());
    const auto H = static_cast<int32_t>(ScaleHeight());
    if (W == 0 || H == 0)
        return;
    trap([&] { dockStatusBar(W, H); });
    trap([&] { frametoolbar.Width(static_cast<float>(W)); });
    trap([&] {
        // The room is measured for the bar's own width, not the one an earlier layout narrowed it
        // to: otherwise the next layout finds room, widens it, and the one after narrows it again.
        const float room = m.Toolbar1.Width() + cmbTileSet.Width() + kInfoBarWidth + m.ToolbarSelectShow.Width() + 350;
        if (room < W) {
            picInfo.Width(kInfoBarWidth);
            cmbTileSet.Left(W - cmbTileSet.Width() - 5 * px);
            picInfo.Left(W - cmbTileSet.Width() - picInfo.Width() - 5 * px);
        } else {
            // The tile-set box stays whole on the window; the info bar takes what is left.
            picInfo.Left(m.ToolbarSelectShow.Left() + m.ToolbarSelectShow.Width());
            const float left = W - cmbTileSet.Width() - 5 * px - picInfo.Left() - 2 * px;
            picInfo.Width(std::clamp(left, kInfoBarWidth * kInfoBarNarrowestShare, static_cast<float>(kInfoBarWidth)));
            cmbTileSet.Left(picInfo.Left() + picInfo.Width() + 2 * px);
        }
        cmbTileSet.Top(24);
    });
    activeListHeight = lowerPaneHeight(activeListHeight, bMinimized, py);
    if (H - activeListHeight - mapTop_ > 0)
        mapHeight_ = H - activeListHeight - mapTop_;
    trap([&] {
        GPS.Move(0, static_cast<float>(mapTop_), static_cast<float>(W - 2 * px), static_cast<float>(mapHeight_));
    });
    int32_t P = 0;
    if (bMinimized) {
        P = mapTop_ + mapHeight_;
    } else {
        P = H - activeListHeight;
        if (P < 33 * py)
            P = 34 * py + 1;
        if (P > 34 * py)
            trap([&] {
                const float top = static_cast<float>(P + 4 * py);
                const float height = H - top - StatusBar1.Height();
                fileView.Top(top);
                fileView.Height(height);
                Drive1.Top(static_cast<float>(P + 5 * py));
                Dir1.Top(Drive1.Top() + Drive1.Height() + 4 * py);
                if (height - Drive1.Height() - 5 * py > 0)
                    Dir1.Height(height - Drive1.Height() - 5 * py);
                for (forms::Control* c : {static_cast<forms::Control*>(&v1splitter),
                         static_cast<forms::Control*>(&v2splitter), static_cast<forms::Control*>(&picAddRemove)}) {
                    c->Top(top);
                    c->Height(height);
                }
                const float inner = picAddRemove.ScaleHeight();
                cmdAddTrack.Top(static_cast<float>(5 * py));
                cmdAddDir.Top(activeListHeight > 99 * py ? inner / 2 - cmdAddDir.Height() / 2 : -500 * py);
                cmdRemoveTrack.Top(activeListHeight > 69 * py ? inner - cmdRemoveTrack.Height() - 5 * py : -500 * py);
                activeTracks.Top(top);
                activeTracks.Height(height);
            });
    }
    trap([&] {
        hsplitter.Move(
            0, static_cast<float>(P < 33 * py ? 33 * py : P), static_cast<float>(W), static_cast<float>(5 * py));
        cmdMinimize.Move(W / 2.0f - cmdMinimize.Width() / 2, hsplitter.Top());
        cmdMinimize.ZOrder(0);
    });
    if (!bLoading && WindowState() == forms::vbNormal) {
        PositionHeight = Height();
        PositionWidth = Width();
    }
    if (!bMinimized && !bLeftMinimized)
        trap([&] {
            v1splitter.Width(kSplitterWidth);
            v2splitter.Width(kSplitterWidth);
            Drive1.Left(0);
            Dir1.Left(0);
            v1splitter.Left(Dir1.Width());
            fileView.Left(v1splitter.Left() + 5 * px);
            picAddRemove.Left(fileView.Left() + fileView.Width() + 5 * px);
            for (forms::CommandButton* b : {&cmdAddTrack, &cmdAddDir, &cmdRemoveTrack}) {
                b->Left(static_cast<float>(5 * px));
                b->Width(picAddRemove.ScaleWidth() - 10 * px);
            }
            v2splitter.Left(picAddRemove.Left() + picAddRemove.Width());
            activeTracks.Left(v2splitter.Left() + v2splitter.Width());
        });
    trap([&] {
        cmdMinimizeLeft.Move(
            v2splitter.Left(), v2splitter.Top() + v2splitter.Height() / 2 - cmdMinimizeLeft.Height() / 2);
        cmdMinimizeLeft.ZOrder(0);
    });
    if (activeTracks.Left() < W)
        trap([&] { activeTracks.Width(W - activeTracks.Left() - 15); });
    if (bFocusMap) {
        forms::IgnoreErrors([&] { GPS.SetFocus(); });
        bFocusMap = false;
    }
    if (!bLoading)
        RunViewHooks(handOffs_.mapResized);
}

void frmMainForm::cmdMinimize_Click()
{
    const int py = twipsPerPixelY;
    if (!bMinimized) {
        bMinimized = true;
        for (forms::Control* c : std::initializer_list<forms::Control*>{&Drive1, &Dir1, &fileView, &picAddRemove,
                 &activeTracks, &v1splitter, &v2splitter, &cmdAddTrack, &cmdAddDir, &cmdRemoveTrack, &cmdMinimizeLeft})
            c->Visible(false);
        activeListHeight = 21 * py;
        setMinimizeImages();
        layOut();
        return;
    }
    bMinimized = false;
    activeListHeight = ActiveListTop * py;
    layOut();
    setMinimizeImages();
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &Drive1, &Dir1, &fileView, &picAddRemove, &cmdAddTrack, &cmdAddDir, &cmdRemoveTrack})
        c->Visible(!bLeftMinimized);
    for (forms::Control* c :
        std::initializer_list<forms::Control*>{&activeTracks, &v1splitter, &v2splitter, &cmdMinimizeLeft})
        c->Visible(true);
}

void frmMainForm::cmdMinimizeLeft_Click()
{
    if (!bLeftMinimized) {
        bLeftMinimized = true;
        setMinimizeImages();
        for (forms::Control* c : std::initializer_list<forms::Control*>{
                 &Drive1, &Dir1, &fileView, &picAddRemove, &cmdAddTrack, &cmdAddDir, &cmdRemoveTrack})
            c->Visible(false);
        v2splitter.Left(0);
        cmdMinimizeLeft.Left(0);
        activeTracks.Left(v2splitter.Width());
        if (activeTracks.Left() < ScaleWidth())
            activeTracks.Width(ScaleWidth() - activeTracks.Left() - 15);
        return;
    }
    bLeftMinimized = false;
    setMinimizeImages();
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &Drive1, &Dir1, &fileView, &picAddRemove, &cmdAddTrack, &cmdAddDir, &cmdRemoveTrack})
        c->Visible(true);
    layOut();
}

void frmMainForm::setMinimizeImages()
{
    cmdMinimize.Picture(arrowPicture(81, 3, bMinimized, false));
    cmdMinimizeLeft.Picture(arrowPicture(3, 17, !bLeftMinimized, false));
}

void frmMainForm::GPS_mouseMoved(double x, double y, int16_t zone)
{
    setMinimizeImages();
    if (!std::isfinite(x) || !std::isfinite(y)) {
        // No map point under the pointer (the sky of the 3-D view): no coordinate rather than
        // the last one.
        infoCoordText1.clear();
        infoCoordText2.clear();
        infoZoneText.clear();
    } else if (CoordinateType != 0) {
        infoCoordX2 = 2100;
        infoCoordX1 = 500;
        infoCoordText1 = FormatCoordinate(y, true);
        infoCoordText2 = FormatCoordinate(x, false);
    } else {
        infoZoneX = 300;
        infoZoneText = "Z = " + std::to_string(zone);
        infoCoordX1 = 996;
        infoCoordText1 = forms::Format(x, "0######") + " E";
        infoCoordX2 = 2424;
        infoCoordText2 = forms::Format(y, "0######") + " N";
    }
    picInfo.Refresh();
    RunViewHooks(handOffs_.pointerMoved);
}

void frmMainForm::coordinateFormChanged()
{
    infoCoordText1.clear();
    infoCoordText2.clear();
    infoZoneText.clear();
    picInfo.Refresh();
}

void frmMainForm::GPS_updateZoom(double zoom)
{
    // The scale last reported is the one the settings keep for the next start.
    if (zoom > 0)
        MapZoom = zoom;
    forms::IgnoreErrors([&] { infoScaleText = "1:" + forms::Format(zoom, zoom > 999 ? "0" : "0.00"); });
    forms::IgnoreErrors([&] { picInfo.Refresh(); });
    RunViewHooks(handOffs_.zoomChanged);
}

void frmMainForm::GPS_updateStatusBar(const std::string& text)
{
    StatusBar1.SimpleText(text);
    if (text.rfind("---", 0) == 0)
        forms::DoEvents();
}

void frmMainForm::GPS_setMainWindowSize(int32_t width, int32_t height)
{
    forms::IgnoreErrors([&] { Move(Left(), Top(), width * twipsPerPixelX, height * twipsPerPixelY); });
}

void frmMainForm::picInfo_Paint()
{
    // On a narrow window the bar is narrower than its texts' places were set for.
    const float px = static_cast<float>(twipsPerPixelX) * kInfoBarWidth / std::max(picInfo.Width(), 1.0f);
    std::vector<PlacedText> coordinates;
    if (CoordinateType == 0 && !infoZoneText.empty())
        coordinates.push_back({&infoZoneText, infoZoneX});
    for (const PlacedText text : {PlacedText{&infoCoordText1, infoCoordX1}, PlacedText{&infoCoordText2, infoCoordX2}})
        if (!text.text->empty())
            coordinates.push_back(text);
    const float end = picInfo.ScaleWidth() - kSeparatorRoomPixels;
    const std::vector<float> lefts = fitInfoBarTexts(picInfo, coordinates, {&infoScaleText, infoScaleX}, px, end);
    const float top = std::round(75 / px);
    for (size_t i = 0; i < lefts.size(); ++i) {
        picInfo.CurrentX(lefts[i]);
        picInfo.CurrentY(top);
        picInfo.Print(i < coordinates.size() ? *coordinates[i].text : infoScaleText);
    }
    const float h = picInfo.ScaleHeight();
    for (float x : {0.0f, lefts.back() - kSeparatorRoomPixels, end}) {
        picInfo.Line(x, 0, x, h, 0x808080);
        picInfo.Line(x + 1, 0, x + 1, h, 0xFFFFFF);
    }
}

} // namespace mapwright
