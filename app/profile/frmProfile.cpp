// The profile window's layout, choices, chart drawing and export.
#include "app/profile/frmProfile.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/port/safe_file.h"

#include "app/files/file_question.h"
#include "app/files/files_pane.h"
#include "app/main/frmMain.h"
#include "app/profile/profile_axes.h"
#include "app/profile/profile_chart.h"
#include "app/profile/profile_data.h"
#include "app/profile/profile_marker.h"
#include "app/profile/profile_state.h"
#include "app/profile/profile_units.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/text/widest_text.h"

namespace mapwright {
namespace {

constexpr float kInitialWidth = 10200, kInitialHeight = 6180; // twips
// The window's width beyond its chart's (pixels): a chart wanted so wide gets a window this much wider.
constexpr int kChartFramePixels = 22;
// The lowest byte is red and the third byte blue, so the chart draws in blue and the strip in
// magenta.
constexpr uint32_t kChartForeColor = 0x00FF0000;
constexpr uint32_t kStripForeColor = 0x00FF00FF;
constexpr uint32_t kShadowColor = 0x00808080, kHighlightColor = 0x00FFFFFF;
// The bar has places 0 to 40, so one step moves the chart by a fortieth of the distance that lies
// outside the view.
constexpr int kScrollMax = 40;
constexpr int kPlaybarMax = 100;
constexpr int kPlaybarStep = 2;
constexpr int kPlaybackIntervalMs = 10;
constexpr int kMinOuterWidth = 480; // pixels
constexpr int kLabelHeightMargin = 2, kLabelWidthMargin = 5;
// Measured in Form_Resize to set AxisLabelWidth and AxisLabelHeight, the room kept free beside and
// below the plot.
constexpr const char* kWidestAxisLabel = "30 min/mi";
constexpr uint32_t kLabelColor = 0;

// The widest values each column of the statistics shows: distances of five digits, durations
// of a track that spans years, a slow pace, the climb of a mountain range; readings of the
// sensors.
const std::vector<std::string> kWidestStatistics[3] = {
    {"99999.999 km", "62137.119 mi", "9999 days 23:59:59", "Time before start of track", "55:54:30 min/km"},
    {"2,147,483 ft", "-2,147,483 m ", "-100.0 % ", "55:54:30 min/km"},
    {"255 BPM", "255 RPM", "32767 W", "-40.0 F", "No Data"}};
constexpr float kStatisticsLeft = 240, kStatisticsGap = 120, kStatisticsRowHeight = 240; // twips
// The clock the playback shows: the C library's time text of a point (ctime's form).
constexpr const char* kPointClockFormat = "%a %b %e %H:%M:%S %Y";
// A text box's frame and margins beside its text (pixels).
constexpr int kTextBoxPaddingPixels = 12;
// The playback row as designed (twips inside the frame): the clock box and the controls after it.
constexpr float kClockLeft = 240, kClockDesignWidth = 2175;

// The row numbers of these three lists are the values kept in ProfileXAxis, ProfileYAxis and
// ProfileType, so a new entry belongs at the end; reordering would change what a kept number
// means.
const char* const kXItems[] = {"Distance", "Time"};
const char* const kYItems[] = {"Elevation", "Grade", "Speed", "Pace", "Heart Rate", "Cadence", "Power", "Temperature"};
const char* const kTypeItems[] = {
    "Standard Shading", "Vertical Shading", "Horizontal Shading", "Speed Shading", "No Shading"};
const char* const kExportFilter =
    "Portable Network Graphics (*.png)|*.png|Windows Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|";
// In the order of the filters in kExportFilter, whose index counts from 1.
const char* const kExportExtensions[] = {"png", "bmp", "jpg"};
constexpr long kExportFlags = 8202;

// A steady clock does not jump when the system time is set, so differences between two readings
// stay true.
int64_t steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The form and its direct controls are laid out in pixels, but the controls inside Frame1 and the
// outer window size are in twips; this factor joins the two. At 96 dots per inch it is 1440 / 96 =
// 15.
double pixelTwips() { return forms::Screen.TwipsPerPixelX(); }

// The file's image format by its extension; empty when it is none of the three offered.
std::string imageFormatOf(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of a non-ASCII name can be where char is signed.
    for (char& ch : ext)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == ".png")
        return "PNG";
    if (ext == ".bmp")
        return "BMP";
    if (ext == ".jpg" || ext == ".jpeg")
        return "JPEG";
    return {};
}

// The picture as its file holds it, made in memory so that the file is written only whole; empty
// when the format cannot be written.
QByteArray encodedImage(const QImage& image, const std::string& format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, as a memory buffer has no file extension from which Qt could
    // tell it.
    if (!image.save(&buffer, format.c_str()))
        return {};
    return bytes;
}

} // namespace

frmProfileForm::frmProfileForm() : Form("frmProfile")
{
    // The clock is held in a member and not called directly, so another time source can be put in
    // its place.
    tickCount = steadyMilliseconds;
    connectHandlers();
}

// Runs in the constructor, so the handlers are already in place when Form_Load sets the lists. The
// chart's cursor is cleared when the mouse moves over Frame1 or the bare form, since picProfile
// gets no move event once the mouse has left it.
void frmProfileForm::connectHandlers()
{
    XCombo.Click = [this] { XCombo_Click(); };
    YCombo.Click = [this] { YCombo_Click(); };
    TypeCombo.Click = [this] { TypeCombo_Click(); };
    // The chart follows the thumb while it is dragged as well.
    PScroll.Change = PScroll.Scroll = [this] { PScroll_Change(); };
    picProfile.MouseMove = [this](int b, int s, float x, float y) { picProfile_MouseMove(b, s, x, y); };
    picProfile.MouseUp = [this](int b, int s, float x, float y) { picProfile_MouseUp(b, s, x, y); };
    picProfile.LostFocus = [this] { clearProfileCursor(); };
    picMasterProfile.MouseDown = [this](int b, int s, float x, float y) { picMasterProfile_MouseDown(b, s, x, y); };
    picMasterProfile.MouseMove = [this](int b, int s, float x, float y) { picMasterProfile_MouseMove(b, s, x, y); };
    picMasterProfile.MouseUp = [this](int b, int s, float x, float y) { picMasterProfile_MouseUp(b, s, x, y); };
    Frame1.MouseMove = [this](int, int, float, float) { clearProfileCursor(); };
    cmdExport.Click = [this] { cmdExport_Click(); };
    playbutton.Click = [this] { playbutton_Click(); };
    stopbutton.Click = [this] { stopbutton_Click(); };
    Timer1.Tick = [this] { Timer1_Timer(); };
    playbar.Scroll = [this] { playbar_Scroll(); };
    playbar.Change = [this] { playbar_Change(); };
    pluscmd.Click = [this] { pluscmd_Click(); };
    minuscmd.Click = [this] { minuscmd_Click(); };
    followCheck.Click = [this] { followCheck_Click(); };
}

void frmProfileForm::Form_Load()
{
    forms::ErrorTrap trap("frmProfile", "Load");
    trap([&] { SetAutoFollow(false); });
    trap([&] {
        Caption("Profile");
        ScaleMode(forms::vbPixels);
        Width(kInitialWidth);
        Height(kInitialHeight);
        // Provisional sizes, replaced by measured ones in Form_Resize.
        AxisLabelHeight = 15;
        AxisLabelWidth = 60;
        // -1 means that no section is marked on the master strip; Form_Resize and ShowProfile test
        // MasterWindowLeft for it before working with the section.
        MasterWindowStart = MasterWindowEnd = -1.0;
        MasterWindowLeft = MasterWindowRight = -1;
        PlaybackTime = 0;
        PlaybackActive = PlaybackPaused = false;
        placeFrameControls();
    });
    trap([&] {
        for (const char* item : kXItems)
            XCombo.AddItem(item);
        for (const char* item : kYItems)
            YCombo.AddItem(item);
        for (const char* item : kTypeItems)
            TypeCombo.AddItem(item);
        // Setting a row runs the list's Click handler, which writes the same number back and calls
        // ShowProfile. The items must therefore be added, and the controls placed, before this.
        XCombo.ListIndex(ProfileXAxis);
        YCombo.ListIndex(ProfileYAxis);
        TypeCombo.ListIndex(ProfileType);
    });
}

// The frame's controls where they were designed (twips inside the frame).
void frmProfileForm::placeFrameControls()
{
    // Divides the designed twips for controls that sit directly on the form, whose scale is
    // pixels: at 15 twips a pixel the chart is 6975 / 15 = 465 pixels wide. Controls inside Frame1
    // are given in twips undivided.
    const float tpp = static_cast<float>(pixelTwips());
    picProfile.Move(60 / tpp, 120 / tpp, 6975 / tpp, 1935 / tpp);
    picProfile.BackColor(kProfileBackColor);
    picProfile.ForeColor(kChartForeColor);
    // Keeps the drawing in memory, which lets the export read it back through Image.
    picProfile.AutoRedraw(true);
    picProfile.ScaleMode(forms::vbPixels);
    PScroll.Move(75 / tpp, 2100 / tpp, 6975 / tpp, 240 / tpp);
    PScroll.Max(kScrollMax);
    picMasterProfile.Move(75 / tpp, 2400 / tpp, 6975 / tpp, 495 / tpp);
    picMasterProfile.BackColor(kProfileBackColor);
    picMasterProfile.ForeColor(kStripForeColor);
    picMasterProfile.AutoRedraw(true);
    picMasterProfile.ScaleMode(forms::vbPixels);
    Frame1.Move(120 / tpp, 2880 / tpp, 8415 / tpp, 2805 / tpp);
    Frame1.BorderStyle(forms::vbBSNone);
    Timer1.Interval(kPlaybackIntervalMs);
    Timer1.Enabled(false);

    // Captions and value labels are parallel arrays: entry i of one belongs to entry i of the
    // other. Entries 0 to 4 form the first column, 5 to 9 the second and 10 to 14 the third,
    // matching the three rows of kWidestStatistics.
    const char* captions[15] = {"Distance ", "Elapsed Time", "Moving Time", "Stopped Time", "Speed", "Total Climbing",
        "Total Descent", "Elevation", "Grade", "Pace", "Heart Rate", "AVG Heart Rate", "Cadence", "Power",
        "Temperature"};
    // The order decides which label stands beside which caption; avcalabel, the last, is the
    // Temperature value.
    forms::Label* values[15] = {&distlabel, &etimelabel, &movelabel, &stoplabel, &speedlabel, &climblabel, &deslabel,
        &elevlabel, &gradelabel, &pacelabel, &hrlabel, &avhrlabel, &cadlabel, &powerlabel, &avcalabel};
    // Each column as wide as its widest bold caption and the widest value any file gives.
    for (int i = 0; i < 15; ++i) {
        lblCaption(i).Caption(captions[i]);
        lblCaption(i).FontBold(true);
    }
    float x = kStatisticsLeft;
    for (int column = 0; column < 3; ++column) {
        int captionPixels = 0;
        for (int i = column * 5; i < column * 5 + 5; ++i)
            captionPixels = std::max(captionPixels,
                QFontMetrics(lblCaption(i).widget()->font()).horizontalAdvance(QString::fromUtf8(captions[i])));
        // One label's font stands for all the value labels, so giving another label a larger font
        // would need a measurement of its own.
        const int valuePixels = WidestTextPixels(distlabel.widget()->font(), kWidestStatistics[column]);
        const float captionWidth = captionPixels * tpp + kStatisticsGap,
                    valueWidth = valuePixels * tpp + kStatisticsGap;
        for (int i = column * 5; i < column * 5 + 5; ++i) {
            // The rows start at 240 and the fifth ends at 1200 + 240 = 1440, exactly where Line5
            // is drawn.
            const float y = kStatisticsRowHeight * static_cast<float>(i % 5 + 1);
            lblCaption(i).Move(x, y, captionWidth, kStatisticsRowHeight);
            values[i]->Move(x + captionWidth, y, valueWidth, kStatisticsRowHeight);
        }
        x += captionWidth + valueWidth;
    }
    maxhrlabel.Visible(false);
    Line5.Points(120, 1440, 8280, 1440);
    Line5.BorderColor(kShadowColor);
    Line4.Points(120, 1455, 8280, 1455);
    Line4.BorderColor(kHighlightColor);
    Line1.Points(120, 1920, 8280, 1920);
    Line1.BorderColor(kShadowColor);
    Line2.Points(120, 1935, 8280, 1935);
    Line2.BorderColor(kHighlightColor);

    lblXAxis.Move(240, 1560, 720, 255);
    lblXAxis.Caption("X Axis:");
    XCombo.Move(960, 1530, 1440, 315);
    lblYAxis.Move(2520, 1560, 720, 255);
    lblYAxis.Caption("Y Axis:");
    YCombo.Move(3240, 1530, 1560, 315);
    lblShading.Move(4920, 1560, 900, 255);
    lblShading.Caption("Shading:");
    TypeCombo.Move(5820, 1530, 2280, 315);
    cmdExport.Move(8220, 1500, 1500, 360);
    cmdExport.Caption("Export Profile");

    // The clock box as wide as a point's time on any day of the year; what follows it moves along.
    const float clockWidth = std::max(kClockDesignWidth,
        (WidestTextPixels(timelabel.widget()->font(), ClockTextsOfAYear(kPointClockFormat)) + kTextBoxPaddingPixels) *
            tpp);
    // Zero or more, as the clock box is at least its designed width. A box that needs 2475 twips
    // gives 300, and the label designed at 2520 moves to 2820.
    const float shift = clockWidth - kClockDesignWidth;
    timelabel.Move(kClockLeft, 2020, clockWidth, 315);
    lblSpeed.Move(2520 + shift, 2070, 960, 255);
    lblSpeed.Caption("Speed:   x");
    speedBox.Move(3490 + shift, 2020, 440, 315);
    speedBox.Text("32");
    pluscmd.Move(3960 + shift, 2010, 330, 330);
    pluscmd.Caption("+");
    pluscmd.FontSize(12);
    minuscmd.Move(4300 + shift, 2010, 330, 330);
    minuscmd.Caption("-");
    minuscmd.FontSize(12);
    playbutton.Move(4700 + shift, 2000, 1620, 360);
    playbutton.Caption("Begin Playback");
    stopbutton.Move(6420 + shift, 2000, 800, 360);
    stopbutton.Caption("Stop");
    followCheck.Move(7320 + shift, 2040, 1000, 285);
    followCheck.Caption("Follow");
    playbar.Move(240, 2430, 6375, 240);
    playbar.Max(kPlaybarMax);
    playbar.SmallChange(kPlaybarStep);
    playbar.LargeChange(kPlaybarStep);
}

// At least 1, so a window too small for its labels still gives the chart a column to draw and no
// scale divides by zero.
int frmProfileForm::plotWidth() const { return std::max(1, RoundPixel(picProfile.ScaleWidth() - AxisLabelWidth)); }

int frmProfileForm::plotHeight() const { return std::max(1, RoundPixel(picProfile.ScaleHeight() - AxisLabelHeight)); }

int frmProfileForm::masterInnerWidth() const { return RoundPixel(picMasterProfile.ScaleWidth()); }

// Lays the window out from top to bottom: the chart takes the height the other parts leave, and
// each part below is placed from the bottom edge of the one above. The drawings are made for one
// size, so both charts are drawn again afterwards.
void frmProfileForm::Form_Resize()
{
    if (WindowState() != forms::vbMinimized) {
        forms::IgnoreErrors([&] {
            const float tpp = static_cast<float>(pixelTwips());
            const float minHeight = Frame1.Height() + 100 + picMasterProfile.Height() + PScroll.Height();
            // Width and Height of the form are twips and the minimum sizes pixels, hence the
            // conversions both ways.
            if (Width() / tpp < kMinOuterWidth)
                Width(kMinOuterWidth * tpp);
            if (Height() / tpp < minHeight)
                Height(minHeight * tpp);
            // Must be measured before the widths below, which leave AxisLabelWidth free.
            AxisLabelHeight = static_cast<int16_t>(TextHeight(kWidestAxisLabel) + kLabelHeightMargin);
            AxisLabelWidth = static_cast<int16_t>(TextWidth(kWidestAxisLabel) + kLabelWidthMargin);
            const float innerW = ScaleWidth(), innerH = ScaleHeight();
            picProfile.Height(
                std::max(1.0f, innerH - Frame1.Height() - picMasterProfile.Height() - PScroll.Height() - 14));
            picProfile.Width(std::max(1.0f, innerW - 10));
            PScroll.Top(picProfile.Top() + picProfile.Height() + 1);
            PScroll.Width(std::max(1.0f, innerW - AxisLabelWidth));
            picMasterProfile.Top(PScroll.Top() + PScroll.Height() + 1);
            picMasterProfile.Width(std::max(3.0f, innerW - 10 - AxisLabelWidth));
            // The marked section is kept as distances, so its pixel edges are worked out again for
            // the new width. With 400 pixels inside and a total of 10, a start of 2.5 lands on 2.5
            // / 10 * 400 + 1 = 101. A total of 0 is skipped to avoid dividing by it.
            if (MasterWindowLeft != -1 && ProfileTotalDistance != 0) {
                const double inner = picMasterProfile.ScaleWidth() - 2;
                MasterWindowLeft = RoundPixel(MasterWindowStart / ProfileTotalDistance * inner + 1);
                MasterWindowRight = RoundPixel(MasterWindowEnd / ProfileTotalDistance * inner + 1);
            }
            Frame1.Top(picMasterProfile.Top() + picMasterProfile.Height() + 1);
            Frame1.Width(std::max(1.0f, innerW - 12));
            // The lines and the playbar are inside the frame and so need twips again.
            const float frameTwips = Frame1.Width() * tpp;
            playbar.Width(std::max(15.0f, (innerW - 40) * tpp - 5));
            Line1.Points(120, 1920, frameTwips - 15, 1920);
            Line4.Points(120, 1455, frameTwips - 15, 1455);
            Line2.Points(120, 1935, frameTwips - 45, 1935);
            Line5.Points(120, 1440, frameTwips - 45, 1440);
        });
    }
    ShowProfile();
    ShowMasterProfile();
    Refresh();
}

void frmProfileForm::Form_Unload(int& /*Cancel*/)
{
    forms::ErrorTrap trap("frmProfile", "Unload");
    trap([] { HideProfileMarker(); });
}

void frmProfileForm::Form_MouseMove(int, int, float, float) { clearProfileCursor(); }

// Runs for a user's choice and also when code sets the row, as Form_Load and findMinMaxProfile do.
void frmProfileForm::XCombo_Click()
{
    ProfileXAxis = static_cast<int16_t>(XCombo.ListIndex());
    ShowProfile();
}

void frmProfileForm::YCombo_Click()
{
    ProfileYAxis = static_cast<int16_t>(YCombo.ListIndex());
    ShowProfile();
}

void frmProfileForm::TypeCombo_Click()
{
    ProfileType = static_cast<int16_t>(TypeCombo.ListIndex());
    ShowProfile();
}

// Brings the ranges and validity flags up to date, then fits the lists to them. A complete scan
// made beforehand is applied as it is; a missing or unfinished one is replaced by a scan made
// here.
void frmProfileForm::findMinMaxProfile(const ProfileRangeScan* taken)
{
    if (taken && taken->complete())
        taken->apply(*this);
    else
        ScanProfileRanges(*this);
    XCombo.Enabled(timevalid);
    YCombo.Enabled(elevvalid || timevalid);
    // Without times there is no time axis, so the choice falls back to distance. The variable is
    // set directly too and does not depend on the list's Click handler.
    if (!timevalid) {
        ProfileXAxis = kAxisDistance;
        XCombo.ListIndex(0);
    }
    if (!elevvalid) {
        YCombo.ListIndex(0);
        ProfileYAxis = kQuantityElevation;
    }
}

// While at least one of these objects lives, ShowProfile only notes that a drawing is wanted, so a
// series of changes costs one drawing and not several. Holds are counted and may nest: with two
// alive, the end of the inner one brings the count to 1 and draws nothing. The window must outlive
// the object.
HeldChartDrawing::HeldChartDrawing(frmProfileForm& window) : window_(window) { ++window_.drawingHolds_; }

HeldChartDrawing::~HeldChartDrawing()
{
    if (--window_.drawingHolds_ > 0)
        return;
    // The wishes are copied and cleared before drawing, so a wish noted during the drawing is not
    // wiped out afterwards. The chart goes first because ShowProfile may call syncMasterWindow,
    // which concerns the strip.
    const bool chart = window_.chartWanted_, strip = window_.stripWanted_;
    window_.chartWanted_ = window_.stripWanted_ = false;
    if (chart)
        window_.ShowProfile();
    if (strip)
        window_.ShowMasterProfile();
    if ((chart || strip) && window_.Visible())
        window_.Refresh();
}

// Works out the scales, limits the offset, fits the scroll bar to it, draws the columns into an
// image and puts the labels on top. Without points, or when no scales can be computed, it returns
// early and the old picture stays.
void frmProfileForm::ShowProfile()
{
    if (drawingHolds_ > 0) {
        chartWanted_ = true;
        return;
    }
    if (ProfilePointCount == 0 || !ProfileReady)
        return;
    const ChartLayout layout{plotWidth(), plotHeight(), ProfileXAxis, ProfileYAxis, ProfileType};
    ChartScales scales;
    if (!ComputeChartScales(layout, scales))
        return;
    ProfileTotalDistance = scales.span;
    ProfileXScale = scales.xscale;
    ProfileCursor = -1;
    ClampChartOffset(layout, scales);

    // The scroll bar shows the offset in 41 places; a new place snaps the offset to it, as
    // moving the bar would.
    bool snapped = false;
    // The distance outside the view. With a span of 10, 500 columns and 0.01 per column it is 10 -
    // 5 = 5; an offset of 1.3 gives 1.3 / 5 * 40 = 10.4, so place 10, and the offset snaps to 5 *
    // 10 / 40 = 1.25. At zoom 1 the place is 0 and nothing is divided.
    const double scrollSpan = scales.span - layout.W * scales.xscale;
    const int value = ProfileZoom == 1.0 ? 0 : RoundPixel(ProfileOffset / scrollSpan * PScroll.Max());
    if (value != PScroll.Value()) {
        // Marks the move as the code's own, since changing the value also sets off the bar's
        // Change handler. Errors are swallowed inside, so the flag is lowered again even if the
        // bar refuses the value.
        settingScroll_ = true;
        forms::IgnoreErrors([&] { PScroll.Value(std::clamp(value, 0, PScroll.Max())); });
        settingScroll_ = false;
        if (ProfileZoom != 1.0)
            ProfileOffset = scrollSpan * PScroll.Value() / PScroll.Max();
        snapped = true;
    }

    // The image covers the whole box, labels included, while the layout covers just the plot
    // within it.
    QImage image(std::max(1, RoundPixel(picProfile.ScaleWidth())), std::max(1, RoundPixel(picProfile.ScaleHeight())),
        QImage::Format_RGB32);
    DrawChartColumns(image, layout, scales, *this);
    ++ChartDrawings;
    picProfile.Picture(image);
    clearProfileCursor();
    // Has to follow the new picture, because setting Picture replaces what was drawn on the box
    // before. A vertical scale of 0 is passed as 1 to keep the label steps from resting on zero.
    LabelAxes(scales.xscale, scales.yscale == 0 ? 1 : scales.yscale, static_cast<int16_t>(layout.W),
        static_cast<int16_t>(layout.H));
    if (snapped && MasterWindowLeft != -1)
        syncMasterWindow();
}

// Collects the scales, axes and units, lets XAxisLabels and YAxisLabels compute the texts and
// places, and draws the result on the chart. Text is measured through a callback, so those
// functions use the chart's own font without knowing the control.
void frmProfileForm::LabelAxes(double wRatio, double hRatio, int16_t Width, int16_t height)
{
    AxisInputs in;
    in.W = Width;
    in.H = height;
    in.wRatio = wRatio;
    in.hRatio = hRatio;
    in.xAxis = ProfileXAxis;
    in.yAxis = ProfileYAxis;
    in.units = Units;
    in.valid = *this;
    const TextMeasure measure = [this](const std::string& text) {
        return std::pair<double, double>(picProfile.TextWidth(text), picProfile.TextHeight(text));
    };
    auto draw = [&](const std::vector<AxisLabel>& labels) {
        for (const AxisLabel& label : labels) {
            forms::IgnoreErrors([&] {
                // Errors are caught label by label, so one that cannot be drawn does not cost the
                // rest.
                picProfile.Line(static_cast<float>(label.tickX1), static_cast<float>(label.tickY1),
                    static_cast<float>(label.tickX2), static_cast<float>(label.tickY2), kLabelColor);
                picProfile.ForeColor(kLabelColor);
                picProfile.CurrentX(static_cast<float>(label.left));
                picProfile.CurrentY(static_cast<float>(label.top));
                picProfile.Print(label.text);
                // Back to the chart's colour, which would otherwise stay the label colour for
                // later drawing.
                picProfile.ForeColor(kChartForeColor);
            });
        }
    };
    const std::vector<AxisLabel> xLabels = XAxisLabels(in, measure);
    draw(xLabels);
    if (in.xAxis == kAxisTime && !in.valid.timevalid)
        return;
    draw(YAxisLabels(in, measure));
}

// Widens the real window for a moment to get a chart of the wanted width, then restores it. For
// 1000 pixels the window is set to (1000 + 22) * 15 = 15330 twips at 96 dots per inch. The window
// system may give another size, so callers must take the width from the picture returned.
QImage frmProfileForm::chartPictureAbout(int widthPixels)
{
    // A maximised or minimised window does not take a new width, so it is made normal first; it
    // stays normal afterwards.
    WindowState(forms::vbNormal);
    const float left = Left(), top = Top(), width = Width();
    Width(static_cast<float>((widthPixels + kChartFramePixels) * forms::Screen.TwipsPerPixelX()));
    // The window lays its chart out anew at the size the window system gives it.
    forms::DoEvents();
    QImage chart;
    // Keeps the cursor mark out of the picture, as the export does too.
    withCursorHidden([&] { chart = picProfile.Image(); });
    // A window manager keeps a window wider than the screen on it by moving it to the screen's
    // edge: the window gets its place back with its width.
    Move(left, top, width);
    return chart;
}

void frmProfileForm::cmdExport_Click()
{
    const std::optional<ChosenFile> chosen = AskForFile({.kind = FileQuestion::Kind::Save,
        .fileName = "profile",
        .filter = kExportFilter,
        .flags = kExportFlags,
        .title = "Save current map view to...",
        .refuses = [](const std::string& name) { return RefusedAsLoaded(name); }});
    if (!chosen)
        return;
    forms::IgnoreErrors([&] {
        // With the second filter chosen, "profile" becomes "profile.bmp". An unknown extension is
        // kept and added to, so "run.v2" with the first filter becomes "run.v2.png". The clamp
        // turns an index of 0 into the first filter.
        std::string name = chosen->name;
        // A name without one of the offered extensions takes the chosen filter's.
        if (imageFormatOf(name).empty())
            name += std::string(".") + kExportExtensions[std::clamp(chosen->filterIndex, 1, 3) - 1];
        // Asked again because the name may just have gained its extension.
        const std::string format = imageFormatOf(name);
        QByteArray bytes;
        withCursorHidden([&] { bytes = encodedImage(picProfile.Image(), format); });
        // Through a copy renamed over the file: a kill or a full disk leaves the old picture whole.
        std::string reason;
        // Empty bytes mean the encoding failed; the file is then not touched and reason stays
        // empty. Both kinds of failure end in the same message.
        if (bytes.isEmpty() || !port::saveFileSafely(name, std::string_view(bytes.constData(), bytes.size()), &reason))
            forms::MsgBox("Error: the profile could not be written to " + name + port::writeFailureLine(name, reason),
                forms::vbCritical);
    });
}

} // namespace mapwright
