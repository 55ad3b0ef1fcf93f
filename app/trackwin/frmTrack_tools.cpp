// The per-file window's Properties and File Information pages: the file's colour, the four
// tools that change every track of the file at once, the file's link, and OK.
#include <filesystem>
#include <string>

#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/text/form_helpers.h"
#include "app/trackwin/frmTrack.h"

namespace mapwright {
namespace {

} // namespace

bool OpenFileLink(const std::string& link)
{
    if (forms::IsWebAddress(link))
        return forms::OpenWebAddress(link);
    std::error_code error;
    if (!std::filesystem::is_regular_file(link, error))
        return false;
    return forms::OpenPhotoFile(link);
}

void frmTrackForm::showFileColor(uint32_t color)
{
    originalColor_ = color;
    picColor.BackColor(color);
}

bool frmTrackForm::colorChanged() const { return picColor.BackColor() != originalColor_; }

void frmTrackForm::picColor_Click() { AskSwatchColor(ComDlg, picColor); }

void frmTrackForm::cmd_strip_Click() { SendDebugCommand(DebugCommand::StripTimeAndSensors, lblPath.Caption()); }

void frmTrackForm::Command1_Click() { SendDebugCommand(DebugCommand::StripSensors, lblPath.Caption()); }

void frmTrackForm::cmdSmooth_Click() { SendDebugCommand(DebugCommand::SmoothElevation, lblPath.Caption()); }

void frmTrackForm::cmd_addelevation_Click()
{
    // The assignment lets messages run while it works, and the window may close meanwhile.
    forms::FormPtr<frmTrackForm> self(this);
    cmd_addelevation.Enabled(false);
    const double result = AssignElevations(lblPath.Caption(), 0, true);
    if (self)
        self->cmd_addelevation.Enabled(true);
    if (result == kElevationAssignmentFailed)
        forms::MsgBox("Error assigning new elevations to tracks", forms::vbCritical);
}

void frmTrackForm::cmdGotoURL_Click()
{
    if (!Text5.Text().empty())
        OpenFileLink(Text5.Text());
}

void frmTrackForm::cmdOK_Click()
{
    const std::string file = lblPath.Caption();
    if (colorChanged())
        CallControl("setColor", {TextArg(file), I4Arg(static_cast<int32_t>(picColor.BackColor()))});
    CallControl("setLayerProps",
        {TextArg(Text1.Text()), TextArg(Text2.Text()), TextArg(Text3.Text()), TextArg(Text4.Text()),
            TextArg(Text5.Text()), TextArg(Text6.Text()), TextArg(Text7.Text()), TextArg(Text8.Text()), TextArg(file)});
    forms::Unload(*this);
}

} // namespace mapwright
