#pragma once
// Runs the control's agent-based simulation of trail users on the loaded trail network and shows
// its running totals, polled every 250 ms: simulated time, encounters, finished trips, agents that
// met nobody and the mean trip time.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmAgentForm : public forms::Form {
public:
    frmAgentForm();

    forms::Label Heading{this, "Heading"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox TotalTime{this, "TotalTime"};
    forms::Label Label3{this, "Label3"};
    forms::Label Label4{this, "Label4"};
    forms::Slider speedslide{this, "speedslide"};
    forms::Label Label5{this, "Label5"};
    forms::Label Label6{this, "Label6"};
    forms::CheckBox ChkAnim{this, "ChkAnim"};
    forms::Label Label7{this, "Label7"};
    forms::Label TimeLabel{this, "TimeLabel"};
    forms::Label Label8{this, "Label8"};
    forms::Label CountLabel{this, "CountLabel"};
    forms::Label Label9{this, "Label9"};
    forms::Label TripLabel{this, "TripLabel"};
    forms::Label Label10{this, "Label10"};
    forms::Label FreeLabel{this, "FreeLabel"};
    forms::Label Label11{this, "Label11"};
    forms::Label AvgLabel{this, "AvgLabel"};
    forms::Label Label1{this, "Label1"};
    forms::Label errorlabel{this, "errorlabel"};
    forms::CommandButton CmdStart{this, "CmdStart"};
    forms::CommandButton CmdPause{this, "CmdPause"};
    forms::CommandButton CmdStop{this, "CmdStop"};
    forms::Timer Timer1{this, "Timer1"};

    // One status poll (run by the timer).
    void Timer1_Timer();

protected:
    void Form_Load() override;

private:
    void sendAnimation();
    void CmdStart_Click();
    std::optional<int32_t> totalSeconds();
};

inline forms::DefaultInstance<frmAgentForm> frmAgent;

// The result texts of one poll, as the window shows them.
struct SimulationTotals {
    std::string time, encounters, trips, freeAgents, average;
};
SimulationTotals FormatSimulationTotals(double t, int32_t e, int32_t n, int32_t f, double T);

} // namespace mapwright
