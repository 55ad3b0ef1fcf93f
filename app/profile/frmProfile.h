#pragma once
// The profile window: the chart of one quantity of a track over distance or time with its axes,
// the scroll bar of a zoomed chart, the overview strip with the window the chart shows, the
// statistics at the cursor, the axis and shading choices, export and playback. The main window's
// profile handlers fill the points and open it; the cursor on the chart moves the marker on the
// map.
#include <QImage>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/forms/forms.h"

#include "app/profile/profile_state.h"

namespace mapwright {

class ProfileRangeScan;

class frmProfileForm : public forms::Form, public ProfileValidity {
public:
    frmProfileForm();

    forms::PictureBox picProfile{this, "picProfile"};
    forms::HScrollBar PScroll{this, "PScroll"};
    forms::PictureBox picMasterProfile{this, "picMasterProfile"};
    forms::Frame Frame1{this, "Frame1"};
    forms::Timer Timer1{this, "Timer1"};

    // The statistics: captions and their values.
    forms::ControlArray<forms::Label> lblCaption{&Frame1, "lblCaption", 15};
    forms::Label distlabel{&Frame1, "distlabel"};
    forms::Label etimelabel{&Frame1, "etimelabel"};
    forms::Label movelabel{&Frame1, "movelabel"};
    forms::Label stoplabel{&Frame1, "stoplabel"};
    forms::Label speedlabel{&Frame1, "speedlabel"};
    forms::Label climblabel{&Frame1, "climblabel"};
    forms::Label deslabel{&Frame1, "deslabel"};
    forms::Label elevlabel{&Frame1, "elevlabel"};
    forms::Label gradelabel{&Frame1, "gradelabel"};
    forms::Label pacelabel{&Frame1, "pacelabel"};
    forms::Label hrlabel{&Frame1, "hrlabel"};
    forms::Label avhrlabel{&Frame1, "avhrlabel"};
    forms::Label cadlabel{&Frame1, "cadlabel"};
    forms::Label powerlabel{&Frame1, "powerlabel"};
    forms::Label avcalabel{&Frame1, "avcalabel"};
    forms::Label maxhrlabel{&Frame1, "maxhrlabel"};
    forms::Line Line1{&Frame1, "Line1"};
    forms::Line Line2{&Frame1, "Line2"};
    forms::Line Line4{&Frame1, "Line4"};
    forms::Line Line5{&Frame1, "Line5"};

    // The choices row.
    forms::Label lblXAxis{&Frame1, "lblXAxis"};
    forms::ComboBox XCombo{&Frame1, "XCombo", -1, forms::vbComboDropdownList};
    forms::Label lblYAxis{&Frame1, "lblYAxis"};
    forms::ComboBox YCombo{&Frame1, "YCombo", -1, forms::vbComboDropdownList};
    forms::Label lblShading{&Frame1, "lblShading"};
    forms::ComboBox TypeCombo{&Frame1, "TypeCombo", -1, forms::vbComboDropdownList};
    forms::CommandButton cmdExport{&Frame1, "cmdExport"};

    // The playback row.
    forms::TextBox timelabel{&Frame1, "timelabel"};
    forms::Label lblSpeed{&Frame1, "lblSpeed"};
    forms::TextBox speedBox{&Frame1, "speedBox"};
    forms::CommandButton pluscmd{&Frame1, "pluscmd"};
    forms::CommandButton minuscmd{&Frame1, "minuscmd"};
    forms::CommandButton playbutton{&Frame1, "playbutton"};
    forms::CommandButton stopbutton{&Frame1, "stopbutton"};
    forms::CheckBox followCheck{&Frame1, "followCheck"};
    forms::HScrollBar playbar{&Frame1, "playbar"};

    // The profiled track, named with every marker position sent to the map.
    std::string StaticRightClick_Layer;
    int32_t StaticRightClick_track = 0;

    int16_t AxisLabelWidth = 60;
    int16_t AxisLabelHeight = 15;
    double MasterWindowStart = -1, MasterWindowEnd = -1;
    int32_t MasterWindowLeft = -1, MasterWindowRight = -1;
    bool MasterDragLeft = false, MasterDragRight = false;

    bool PlaybackActive = false;
    bool PlaybackPaused = false;
    double PlaybackTime = 0;
    int64_t PlaybackTick = 0;
    // Milliseconds of a steady clock; tests put their own clock here.
    std::function<int64_t()> tickCount;

    // Pictures of the chart, and of the overview strip, drawn since the window was made.
    int32_t ChartDrawings = 0;
    int32_t StripDrawings = 0;

    // The profile's ranges from a scan the samples' reception made (when it took in every point),
    // else from a scan of the samples now.
    void findMinMaxProfile(const ProfileRangeScan* taken = nullptr);
    void ShowProfile();
    void ShowMasterProfile();
    // Toggles the cursor cross at an x value and fills the statistics; the fractional point index.
    double drawProfileLines(double dist);
    void clearProfileCursor();
    // Runs `save` with the cursor cross (the mouse's or the playback's) taken off the chart, so
    // that a picture of it shows the profile alone; the cross is back afterwards.
    void withCursorHidden(const std::function<void()>& save);
    // The chart drawn about `widthPixels` wide (the window widened for it and given back its
    // width), without the cursor cross, for the view export to put below the map.
    QImage chartPictureAbout(int widthPixels);
    void LabelAxes(double wRatio, double hRatio, int16_t Width, int16_t height);

    // The handlers, public so that the tests can act as the user.
    void XCombo_Click();
    void YCombo_Click();
    void TypeCombo_Click();
    void PScroll_Change();
    void picProfile_MouseMove(int Button, int Shift, float X, float Y);
    void picProfile_MouseUp(int Button, int Shift, float X, float Y);
    void picMasterProfile_MouseDown(int Button, int Shift, float X, float Y);
    void picMasterProfile_MouseMove(int Button, int Shift, float X, float Y);
    void picMasterProfile_MouseUp(int Button, int Shift, float X, float Y);
    void cmdExport_Click();
    void playbutton_Click();
    void stopbutton_Click();
    void Timer1_Timer();
    void playbar_Scroll();
    void playbar_Change();
    void pluscmd_Click();
    void minuscmd_Click();
    void followCheck_Click();

    // The plot area's last column and row.
    int plotWidth() const;
    int plotHeight() const;

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;
    void Form_MouseMove(int Button, int Shift, float X, float Y) override;

private:
    friend class HeldChartDrawing;
    void placeFrameControls();
    void connectHandlers();
    void writeStatistics(int32_t k, int px);
    void moveMasterBar(int oldX, int newX);
    void syncMasterWindow();
    void applyMasterWindow();
    void showPlaybackPosition(bool updateBar);
    void stopPlaybackClock();
    int masterInnerWidth() const;
    bool settingScroll_ = false;
    int drawingHolds_ = 0;
    bool chartWanted_ = false, stripWanted_ = false;
    // Without a main window (its dialog is the one the export asks with).
};

inline forms::DefaultInstance<frmProfileForm> frmProfile;

// While one is held, the window's ShowProfile and ShowMasterProfile only note that they are
// wanted, and the last one let go draws each once: the work that opens the window asks for the
// chart several times (the axis choices, the first size), and a long profile is dear to draw.
class HeldChartDrawing {
public:
    explicit HeldChartDrawing(frmProfileForm& window);
    ~HeldChartDrawing();
    HeldChartDrawing(const HeldChartDrawing&) = delete;
    HeldChartDrawing& operator=(const HeldChartDrawing&) = delete;

private:
    frmProfileForm& window_;
};

// Steps a speed factor text as the "+" and "-" buttons do; nothing for a text that is no number.
std::string DoubledSpeed(const std::string& text);
std::string HalvedSpeed(const std::string& text);

// Asks the control for the profile of a track; its events fill and show the window.
void ShowTrackProfile(const std::string& layer, int32_t track, int32_t segment);

} // namespace mapwright
