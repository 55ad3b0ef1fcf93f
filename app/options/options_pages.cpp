// Where the controls of the Options dialog's eight pages stand (twips inside each page) and
// their fixed captions.
#include "app/options/frmOptions.h"
#include "app/options/options_scales.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

// Every page has this size, so a control's left plus width should stay within 6660 and its top
// plus height within 5400.
constexpr int kPageWidth = 6660;
constexpr int kPageHeight = 5400;
constexpr int kLabelHeight = 255;
constexpr int kBoxHeight = 300;
constexpr int kComboHeight = 315;
constexpr int kPageButtonHeight = 375;
constexpr int kSliderHeight = 400;
constexpr int kColorBoxWidth = 400;
constexpr int kColorBoxHeight = 285;
constexpr char kMask[] = "*";
// Captions the sliders' value texts follow.
const std::string kDEMCacheCaption = "DEM cache limit : ";
const std::string kConnectionsCaption = "Number of Connections: ";
const std::string kTimeoutCaption = "Restart inactive connections after ";

// The default height fits one line; labels that wrap pass a larger one, such as 420 or 480, and
// turn WordWrap on themselves.
void label(forms::Label& l, const std::string& caption, int left, int top, int width, int height = kLabelHeight)
{
    l.Caption(caption);
    l.Move(left, top, width, height);
}

void check(forms::CheckBox& c, const std::string& caption, int left, int top, int width)
{
    c.Caption(caption);
    c.Move(left, top, width, kBoxHeight);
}

void button(forms::CommandButton& b, const std::string& caption, int left, int top, int width)
{
    b.Caption(caption);
    b.Move(left, top, width, kPageButtonHeight);
}

// Sets the limits and the place only. The slider's position, its handlers and its link to a
// setting are left to the caller; settingSlider adds the last two.
void placeSlider(forms::Slider& s, const SliderScale& scale, int left, int top, int width)
{
    s.Min(scale.min);
    s.Max(scale.max);
    s.Move(left, top, width, kSliderHeight);
}

// Locked keeps the user from editing the text, while code can still set it. The zoom key boxes
// rely on this: their text comes from captureKey, not from typed characters.
void readOnlyBox(forms::TextBox& t, int left, int top, int width)
{
    t.Locked(true);
    t.Move(left, top, width, kBoxHeight);
}

// Controls inside a frame are placed from the frame's own corner, which is why the top values
// start again from small numbers after each frame call.
void frame(forms::Frame& f, const std::string& caption, int left, int top, int width, int height)
{
    f.Caption(caption);
    f.Move(left, top, width, height);
}

// A whole-number setting's text, as the setting will be stored.
std::string wholeNumber(double setting) { return std::to_string(RoundHalfEven(setting)); }

// Gives a name to the third value of SliderValueText, which would be a bare true in the calls.
constexpr bool kAlsoAsToolTip = true;

} // namespace

// Besides placing the box, records it with the address of its setting, which may be a bool or an
// int16_t. The tick is not set here. Both the box and the setting must outlive settingChecks_, and
// a second call for the same box would add a second entry.
void frmOptionsForm::settingCheck(forms::CheckBox& box, std::variant<bool*, int16_t*> setting,
    const std::string& caption, int left, int top, int width)
{
    check(box, caption, left, top, width);
    settingChecks_.push_back({&box, setting});
}

// Places the slider, records it with its setting, scale and text function, and connects four
// events to that record. valueText and afterMove are moved into the record, so the handlers must
// reach them through settingSliders_ and not through the parameters.
void frmOptionsForm::settingSlider(forms::Slider& slider, SliderSetting setting, const SliderScale& scale, int left,
    int top, int width, SliderValueText valueText, std::function<void()> afterMove)
{
    placeSlider(slider, scale, left, top, width);
    // Taken before the entry is added, so it is the new entry's own index: with three sliders
    // recorded, the fourth gets 3. The handlers capture this number because it stays right as
    // later calls add entries, whereas a reference into a growing container may not.
    const size_t index = settingSliders_.size();
    settingSliders_.push_back({&slider, setting, scale, std::move(valueText), std::move(afterMove)});
    // Shown as the slider moves, whether by mouse or keys.
    slider.Change = slider.Scroll = [this, index] {
        showSliderValue(index);
        if (settingSliders_[index].afterMove)
            settingSliders_[index].afterMove();
    };
    // A click or a mouse move only refreshes the text; afterMove runs on Change and Scroll alone,
    // so moving the pointer over the slider does not apply anything.
    slider.Click = [this, index] { showSliderValue(index); };
    slider.MouseMove = [this, index](int, int, float, float) { showSliderValue(index); };
}

void frmOptionsForm::placeGeneralPage()
{
    // All pages are put on the same spot, one over another, and this happens here for every page,
    // not just the general one.
    for (int i = 0; i < kOptionsPageCount; ++i)
        PicOptions(i).Move(0, 0, kPageWidth, kPageHeight);
    label(lblMemory, "Percent of Free Physical Memory to use : ", 120, 80, 3960);
    // On this scale the position is the percentage itself, since the maximum and the setting at
    // the maximum are both 50; 30 is shown as "30%".
    settingSlider(sldMemory, &SystemMemoryUsage, kMemoryScale, 120, 320, 3600,
        {&txtMemory, [](double percent) { return wholeNumber(percent) + "%"; }});
    readOnlyBox(txtMemory, 3840, 360, 700);
    settingCheck(dxt1check, &UseDXT1, "Use texture (DXT1) compression", 120, 740, 4400);
    label(lblDiskCache, "Disk cache size:", 120, 1110, 1500);
    readOnlyBox(Text1, 1680, 1080, 2000);
    // A fixed text with no setting behind it.
    Text1.Text("Always Unlimited   ");
    label(lblMapData, "Directory for Map Data :", 120, 1420, 6400);
    readOnlyBox(txtMapData, 120, 1660, 5900);
    button(cmdChooseMapData, "...", 6100, 1630, 420);
    label(lblTracksDir, "Default Tracks Directory :", 120, 2020, 6400);
    readOnlyBox(txtTracksDir, 120, 2260, 5900);
    button(cmdChooseTracksDir, "...", 6100, 2230, 420);
    label(lblDEMDir, "Directory for DEM Data : ", 120, 2620, 6400);
    readOnlyBox(txtDEMDir, 120, 2860, 5900);
    button(cmdChooseDEMDir, "...", 6100, 2830, 420);
    label(lblDEMCacheSize, kDEMCacheCaption, 120, 3240, 4400);
    // The value is shown in the label above the slider, so the text function must repeat the
    // caption each time: 64 gives "DEM cache limit : (Currently 64 MB)". The limits come from the
    // setting's declared range, not from a constant.
    settingSlider(sldDEMCache, &DEMCacheSize, DEMCacheScale(), 120, 3480, 3600,
        {&lblDEMCacheSize, [](double mb) { return kDEMCacheCaption + ("(Currently " + wholeNumber(mb) + " MB)"); }});
    label(lblIcon, "User Type (for profiles, playback)", 120, 3940, 3500);
    IconCombo.Move(3700, 3910, 2600, kComboHeight);
    settingCheck(trksegCheck, &BreakTrackSegs, "Show Trackseg Breaks", 120, 4320, 3600);
    label(lblZoomIn, "Zoom In Key Shortcut", 120, 4680, 2400);
    // This box is not tied to a setting here; connectListHandlers gives it the handlers that show
    // the prompt and capture the key.
    readOnlyBox(zoomInText, 2640, 4650, 1800);
    zoomInText.Alignment(forms::vbCenter);
    label(lblZoomOut, "Zoom Out Key Shortcut", 120, 5040, 2400);
    readOnlyBox(zoomOutText, 2640, 5010, 1800);
    zoomOutText.Alignment(forms::vbCenter);
}

void frmOptionsForm::placeUnitsPage()
{
    frame(fraUnits, "Units", 120, 60, 6420, 1440);
    label(lblUnits, "Units of Distance:", 120, 330, 1900);
    units.Move(2100, 300, 2200, kComboHeight);
    label(lblCoord, "Coordinate Type", 120, 690, 1900);
    coordcombo.Move(2100, 660, 4100, kComboHeight);
    label(lblDatum, "Datum Selection:", 120, 1050, 1900);
    datumcombo.Move(2100, 1020, 4100, kComboHeight);

    frame(fraGrid, "Map Grid", 120, 1580, 6420, 1920);
    settingCheck(chkShowScale, &ShowScale, "Show Scale on Map", 120, 300, 3000);
    label(lblGrid, "Show UTM Grid on Map:", 120, 700, 2600);
    gridcombo.Move(2760, 670, 3400, kComboHeight);
    label(lblLLGrid, "Show Lat/Lon Grid on Map:", 120, 1060, 2600);
    llgridcombo.Move(2760, 1030, 3400, kComboHeight);
    label(lblGridWidth, "Grid line width:", 120, 1480, 1440);
    // Ten steps cover widths 0 to 5, so position 3 stands for 1.5. A whole-number text would hide
    // the half steps.
    settingSlider(gridWidthSlider, &GridWidth, kGridWidthScale, 1580, 1420, 1560, {&gridwidthtext, FormatStoredNumber});
    readOnlyBox(gridwidthtext, 3180, 1460, 500);
    label(lblGridAlpha, "Opacity:", 3800, 1480, 760);
    // Ten steps cover 0 to 255, so position 4 stands for 102. The text box shows the setting, not
    // the position.
    settingSlider(gridalphaslider, &GridAlpha, kGridAlphaScale, 4560, 1420, 1260, {&gridalphatext, FormatStoredNumber});
    readOnlyBox(gridalphatext, 5840, 1460, 500);

    frame(fraSpeed, "Speed", 120, 3580, 6420, 1760);
    settingCheck(pacecheck, &UsePace, "Show running pace instead of speed", 120, 300, 4200);
    // The speed limit and minimum speed controls use the plain helpers, so they get no entry in
    // settingChecks_ or settingSliders_ and no handler here. The minimum speed could not use a
    // SliderScale alone, because its conversion also depends on the unit system; see MinSpeedAt.
    check(speedlimitcheck, "Limit speed to: ", 120, 720, 1860);
    placeSlider(speedLimitSlider, kSpeedLimitScale, 1980, 670, 2880);
    readOnlyBox(speedLimitText, 4980, 710, 1300);
    label(lblMinSpeed, "Minimum moving speed:", 120, 1160, 1700, 480);
    lblMinSpeed.WordWrap(true);
    placeSlider(minSpeedSlider, kMinSpeedScale, 1860, 1120, 3000);
    readOnlyBox(minSpeedText, 4980, 1160, 1300);
}

void frmOptionsForm::placeFontsPage()
{
    label(lblWaypointFont, "Waypoint Text", 120, 120, 3000);
    lblWaypointFont.FontBold(true);
    button(cmdSelectWaypointFont, "Select Font", 120, 420, 1400);
    picSample.BorderStyle(forms::vbFixedSingle);
    // Mid grey has three equal bytes, so it reads the same whether red or blue comes first.
    picSample.BackColor(0x808080);
    picSample.AutoRedraw(true);
    // Drawing inside the sample is measured in pixels, while its place on the page is given in
    // twips like that of the other controls.
    picSample.ScaleMode(forms::vbPixels);
    picSample.Move(1680, 420, 3600, 900);
    picWPFontColor.BorderStyle(forms::vbFixedSingle);
    picWPFontColor.Move(120, 1500, kColorBoxWidth, kColorBoxHeight);
    label(lblWPFontColor, "Text Color", 600, 1530, 1400);
    picWPFontShadowColor.BorderStyle(forms::vbFixedSingle);
    picWPFontShadowColor.Move(2100, 1500, kColorBoxWidth, kColorBoxHeight);
    label(lblWPFontShadowColor, "Shadow Color", 2580, 1530, 1500);
    settingCheck(chkShadow, &WaypointFontShadow, "Shadow On/Off", 120, 1950, 1900);
    settingCheck(chkBackground, &WaypointFontBackground, "White Background", 2100, 1950, 2200);
    button(cmdResetColors, "Reset to Default", 4500, 1920, 1700);
    label(lblWPText, "Choose waypoint text field to display:", 120, 2600, 4200);
    WPTextCombo.Move(120, 2880, 2600, kComboHeight);
    label(lblWpSize, "Waypoint Icon Size:", 120, 3460, 3000);
    // Positions 2 to 6 stand for sizes 1 to 3 in steps of 0.5, so position 3 is 1.5. No value text
    // is given; the labels at both ends take its place.
    settingSlider(wpSizeSlider, &WaypointIconSize, kWaypointSizeScale, 120, 3720, 3000);
    label(lblWpSmall, "Small", 120, 4140, 900);
    label(lblWpLarge, "Large", 2220, 4140, 900);
    lblWpLarge.Alignment(forms::vbRightJustify);
}

void frmOptionsForm::placeColorsPage()
{
    label(lblDefaultColors, "Default Colors    (Click on color box to change)", 120, 60, 6000);
    lblDefaultColors.FontBold(true);
    // The index selects the picColor and lblColor pair and is fixed by the color's meaning, so the
    // entries follow the layout on the page and not the numbers. Indexes 5 to 9 are absent because
    // the shading loop below places them.
    struct Box {
        int index;
        const char* caption;
        int left;
        int top;
    };
    constexpr Box kDefaultBoxes[] = {
        {0, "Default track", 120, 380},
        {2, "Highlighted track", 120, 740},
        {1, " Grid Color", 120, 1100},
        {3, "Track point", 3300, 380},
        {4, "Track point (highlighted)", 3300, 740},
        {10, "Direction Arrow", 3300, 1100},
    };
    for (const Box& box : kDefaultBoxes) {
        picColor(box.index).BorderStyle(forms::vbFixedSingle);
        picColor(box.index).Move(box.left, box.top, kColorBoxWidth, kColorBoxHeight);
        // The box is 400 wide, so an offset of 500 leaves a gap of 100 before its caption.
        label(lblColor(box.index), box.caption, box.left + 500, box.top + 30, 2500);
    }
    label(lblTrackShading, "Track Shading", 120, 1540, 3000);
    lblTrackShading.FontBold(true);
    // The five shading boxes stand 500 apart, from 120 for index 5 to 2120 for index 9, where the
    // "High" label begins as well. They share the "Low" and "High" labels, so their own captions
    // are hidden.
    for (int i = 5; i <= 9; ++i) {
        picColor(i).BorderStyle(forms::vbFixedSingle);
        picColor(i).Move(120 + (i - 5) * 500, 1840, kColorBoxWidth, kColorBoxHeight);
        lblColor(i).Visible(false);
    }
    label(lblLow, "Low", 120, 2160, 600);
    label(lblHigh, "High", 2120, 2160, 600);
    button(setcustomcmd, "Set as Custom", 2760, 1800, 1440);
    label(lblShadeCombo, "Shading Presets:", 4400, 1540, 2000);
    ShadeCombo.Move(4400, 1800, 2000, kComboHeight);
    label(lblShadeOn, "Shade Tracks by:", 120, 2540, 1700);
    ShadeOnCombo.Move(1860, 2510, 2300, kComboHeight);

    label(lblArrows, "Direction Arrows", 120, 3040, 3000);
    lblArrows.FontBold(true);
    label(lblArrowAlpha, "Opacity:", 120, 3400, 2400);
    // Position 2, the lowest, stands for 51 of 255, so the slider cannot make the arrows fully
    // transparent. Each change is applied at once through ApplyArrowSettings.
    settingSlider(arrowAlphaSlider, &ArrowAlpha, kArrowAlphaScale, 2640, 3340, 2480,
        {&arrowAlphaText, FormatStoredNumber, kAlsoAsToolTip}, [this] { ApplyArrowSettings(); });
    readOnlyBox(arrowAlphaText, 5200, 3380, 900);
    label(lblArrowSize, "Size:", 120, 3840, 2400);
    // Position 10 stands for size 1 and position 20 for size 2; the lowest, 3, gives 0.3.
    settingSlider(arrowSizeSlider, &ArrowSize, kArrowSizeScale, 2640, 3780, 2480,
        {&arrowSizeText, FormatStoredNumber, kAlsoAsToolTip}, [this] { ApplyArrowSettings(); });
    readOnlyBox(arrowSizeText, 5200, 3820, 900);
    label(lblArrowInterval, "Arrow frequency: (in pixels)", 120, 4280, 2500);
    // Only placed, with no setting recorded here. Its text box is not made read-only, unlike those
    // of the two arrow sliders above.
    placeSlider(arrowIntervalSlider, kArrowIntervalScale, 2640, 4220, 2480);
    arrowIntervalSlider.TickFrequency(kArrowIntervalTicks);
    arrowIntervalText.Move(5200, 4260, 900, kBoxHeight);
}

void frmOptionsForm::placeFileListPage()
{
    // The ticks go to listCols_ItemCheck, which refuses to clear the one of the name column.
    listCols.Checkboxes(true);
    listCols.FullRowSelect(true);
    listCols.HideColumnHeaders(true);
    // A row is a column of the file list by its caption: the captions are not the user's to rename.
    listCols.LabelEdit(forms::lvwManual);
    listCols.Move(120, 120, 3200, 5100);
    button(cmdMoveUp, "Move Up", 3500, 120, 1400);
    button(cmdMoveDown, "Move Down", 3500, 600, 1400);
    label(lblColWidth, "Width of Selected Column : ", 3500, 1200, 3000);
    // Left editable: txtColWidth_Change stores what is typed as the width of the selected row's
    // column.
    txtColWidth.Move(3500, 1480, 1200, kBoxHeight);
}

void frmOptionsForm::placeGpsPage()
{
    label(lblGPSType, "GPS Type", 120, 120, 2400);
    GPSCombo.Move(120, 400, 2600, kComboHeight);
    label(lblPort, "Com Port", 120, 900, 2400);
    // Holds either a port number or the text "USB", which GPSCombo_Click puts there while it
    // disables the box.
    PortCombo.Move(120, 1180, 1200, kComboHeight);
    label(lblPortNote, "(Enter number if >8)", 1440, 1210, 2600);
    label(lblBaud, "Baud Rate", 120, 1680, 2400);
    BaudCombo.Move(120, 1960, 1600, kComboHeight);
    label(lblMagellanNote,
        "Note: For Magellan USB (e.g. eXplorist) units, simply use File->Open to transfer data from the unit in .LOG "
        "and .UPT format.",
        120, 2600, 6300, 600);
    lblMagellanNote.WordWrap(true);
}

void frmOptionsForm::placeInternetPage()
{
    frame(fraProxy, "Proxy", 120, 60, 6420, 2400);
    // Only the switch is recorded with its setting; the four proxy text boxes below are just
    // placed.
    settingCheck(chkProxy, &UseProxy, "Use Proxy Server", 120, 300, 3000);
    label(lblProxy, "Proxy Server:", 120, 750, 1300);
    txtProxy.Move(1440, 720, 3000, kBoxHeight);
    label(lblProxyPort, "Port:", 4560, 750, 600);
    txtProxyPort.Move(5160, 720, 1000, kBoxHeight);
    label(lblProxyName, "Username:", 120, 1170, 1300);
    txtProxyName.Move(1440, 1140, 3000, kBoxHeight);
    label(lblProxyPass, "Password:", 120, 1590, 1300);
    txtProxyPass.Move(1440, 1560, 3000, kBoxHeight);
    // The mask changes what is displayed, not the text the box holds.
    txtProxyPass.PasswordChar(kMask);

    frame(fraServer, "Server Connection", 120, 2580, 6420, 2600);
    label(lblNumThreads, kConnectionsCaption, 120, 300, 4000);
    // One position is one connection, from 1 to 25. The label carries the value, so 8 reads
    // "Number of Connections: 8".
    settingSlider(sldNumThreads, &NumThreads, kNumThreadsScale, 120, 560, 4000,
        {&lblNumThreads, [](double connections) { return kConnectionsCaption + wholeNumber(connections); }});
    label(lblDialup, "Dialup", 120, 980, 1000);
    label(lblHighSpeed, "High Speed", 3000, 980, 1120);
    lblHighSpeed.Alignment(forms::vbRightJustify);
    label(lblSetLow, "(Set low for Dialup)", 4300, 620, 1900);
    label(lblTimeout, kTimeoutCaption, 120, 1380, 5000);
    // The limits come from the declared range of Timeout, so changing that range also changes the
    // slider. A value of 30 reads "Restart inactive connections after 30 seconds".
    settingSlider(sldTimeout, &Timeout, TimeoutScale(), 120, 1640, 4000,
        {&lblTimeout, [](double seconds) { return kTimeoutCaption + wholeNumber(seconds) + " seconds"; }});
    settingCheck(chkUsePersistentHTTP, &UsePersistentHTTP, "Use Persistent Connections", 120, 2160, 4000);
}

void frmOptionsForm::placeTileSetsPage()
{
    // The list on the left, the sliders and switches on the right.
    constexpr int kRight = 2700;
    // 2700 + 3960 is 6660, the page width, so the right column ends exactly at the page's edge.
    // The halves are 1980 wide and hold the labels under each end of a slider.
    constexpr int kRightWidth = 3960;
    constexpr int kHalf = kRightWidth / 2;
    label(Label27, "Show/Download Tilesets:", 120, 60, 2460);
    tilesetLV.Checkboxes(true);
    tilesetLV.HideColumnHeaders(true);
    tilesetLV.LabelEdit(forms::lvwManual);
    // The list needs one column to show its entries; its header has no text and is hidden.
    tilesetLV.ColumnHeaders.Add(0, {}, "", 2100);
    tilesetLV.Move(120, 320, 2460, 3300);
    label(lblZoomLimit, "Tileset Preference:", kRight, 60, kRightWidth);
    // Position 50 stands for 1 and position 25 for 0.5; the lowest, 5, gives 0.1.
    settingSlider(sldZoomLimit, &ZoomLimit, kZoomLimitScale, kRight, 300, kRightWidth);
    label(lblShrink, "Shrink lower tilesets (slower)", kRight, 720, kHalf, 420);
    lblShrink.WordWrap(true);
    label(lblExpand, "Expand higher tilesets (faster)", kRight + kHalf, 720, kHalf, 420);
    lblExpand.WordWrap(true);
    lblExpand.Alignment(forms::vbRightJustify);
    label(lblZoomSteps, "Zooming Smoothness:", kRight, 1200, kRightWidth);
    settingSlider(zoomStepSlider, &ZoomSteps, kZoomStepsScale, kRight, 1440, kRightWidth);
    label(lblLessSmooth, "Less smooth (faster)", kRight, 1860, kHalf, 420);
    lblLessSmooth.WordWrap(true);
    label(lblMoreSmooth, "More smooth (slower)", kRight + kHalf, 1860, kHalf, 420);
    lblMoreSmooth.WordWrap(true);
    lblMoreSmooth.Alignment(forms::vbRightJustify);
    label(lblZoomAmount, "Mousewheel speed (zoom amount)", kRight, 2340, kRightWidth);
    // Each position is a tenth: 12 stands for 1.2 and the highest, 15, for 1.5.
    settingSlider(sldZoomAmount, &ZoomAmount, kZoomAmountScale, kRight, 2580, kRightWidth);
    label(lblSlow, "Slow", kRight, 3000, kHalf);
    label(lblFast, "Fast", kRight + kHalf, 3000, kHalf);
    lblFast.Alignment(forms::vbRightJustify);
    // Starts 120 further left and is 120 wider, so it begins where the list ends, at 2580, and
    // still stops at the page's edge.
    settingCheck(
        myTopo16_check, &UseMyTopo16, "Enable MyTopo Zoom 16 (highest detail)", kRight - 120, 3360, kRightWidth + 120);
    settingCheck(revMouseWheelcheck, &ReverseMouseWheel, "Reverse mouse wheel direction", kRight, 3700, kRightWidth);
    frame(fraExpire, "Expire maps", 60, 3760, 2580, 1300);
    cmbExpire.Move(90, 300, 2400, kComboHeight);
    // Whether it can be pressed follows the choice in cmbExpire, through the handler set in
    // connectListHandlers.
    button(cmd_invalidateOSM, "Expire all maps in tileset", 90, 760, 2400);
    label(lblMapquestKey, "Mapquest API Key", kRight, 4160, kRightWidth);
    mapquestkeybox.Move(kRight, 4420, 2400, kBoxHeight);
    mapquestkeybox.PasswordChar(kMask);
    // Uses the plain helper because the tick belongs to the dialog and is not recorded with a
    // setting.
    check(chkShowMapquestKey, "Show", kRight + 2460, 4420, 1000);
    button(mapquestinfo, "?", kRight + 3540, 4400, 360);
}

} // namespace mapwright
