/*
 * Shows one track's texts and drawing style, sends edits to the control as setTrackProps and can
 * send the delivered state back. A request first records which track is meant; the answer then
 * fills the controls, keeps a copy in the old and orig fields and shows the window. From there a
 * style change goes through previewTrackProps, which sends the state of all the controls and marks
 * the track as previewed. OK sends that state once more, while Cancel sends the kept copy if the
 * mark is set.
 */
#include "app/trackwin/track_property_editor.h"

#include <cmath>

#include "app/shell/control_call.h"
#include "app/shell/control_events.h"
#include "app/text/form_helpers.h"
#include "app/trackwin/track_calls.h"

namespace mapwright {
namespace {

constexpr int kTrackTextLimit = 255;
constexpr int kTrackCtrlA = 1;
constexpr int kMinWidth = 1, kMaxWidth = 15, kDesignWidth = 3;
constexpr int kMaxAlpha = 255, kDesignAlpha = 200, kAlphaTick = 26;
constexpr int kSliderPage = 5;
// A pattern's place in this list is the number exchanged with the control, so Dash is 1 both when
// delivered and in setTrackProps. Reordering the names would change what existing numbers mean.
constexpr const char* kPatterns[] = {"Solid", "Dash", "Long Dash", "Dot", "Dash Dot"};

} // namespace

frmEditTrackForm::frmEditTrackForm() : Form("frmEditTrack")
{
    Caption("Track Properties");
    BorderStyle(forms::vbFixedDialog);
    MinButton(false);
    MaxButton(false);
    titlelabel.Caption("Edit Track Information");
    titlelabel.FontSize(13);
    Label1.Caption("Name");
    Label2.Caption("Comment");
    Label3.Caption("Description");
    Label4.Caption("Source");
    Label5.Caption("URL");
    cmdGotoURL.Caption("Goto");
    Label6.Caption("URL Name");
    Label7.Caption("Track Width");
    Label8.Caption("Track Color");
    Label9.Caption("Line Pattern");
    Label10.Caption("Opacity");
    OKButton.Caption("OK");
    CancelButton.Caption("Cancel");
    // Enter is OK and Escape Cancel, as in any dialog; the comment and description boxes take
    // Enter as a line break.
    OKButton.Default(true);
    CancelButton.Cancel(true);
    int n = 1;
    for (forms::TextBox* box : {&Text1, &Text2, &Text3, &Text4, &Text5, &Text6}) {
        box->MaxLength(kTrackTextLimit);
        box->Text("Text" + std::to_string(n++));
    }
    widthSlider.Min(kMinWidth);
    widthSlider.Max(kMaxWidth);
    widthSlider.SmallChange(1);
    widthSlider.LargeChange(kSliderPage);
    widthSlider.TickFrequency(1);
    widthSlider.Value(kDesignWidth);
    widthbox.Text(std::to_string(kDesignWidth));
    widthbox.Locked(true);
    widthbox.Alignment(forms::vbCenter);
    alphaSlider.Min(0);
    alphaSlider.Max(kMaxAlpha);
    alphaSlider.SmallChange(1);
    alphaSlider.LargeChange(kSliderPage);
    alphaSlider.TickFrequency(kAlphaTick);
    alphaSlider.Value(kDesignAlpha);
    alphabox.Text(std::to_string(kDesignAlpha));
    // The box shows the slider's opacity and reads nothing typed: it takes no typing either.
    alphabox.Locked(true);
    alphabox.Alignment(forms::vbCenter);
    picColor.BorderStyle(forms::vbFixedSingle);
    for (const char* pattern : kPatterns)
        patternCombo.AddItem(pattern);
    layOut();

    // The handlers are attached after the starting values are set, so building the form runs none
    // of them. The six text boxes get no change handler: typing alone sends nothing.
    widthSlider.Change = [this] { previewTrackProps(); };
    widthSlider.Scroll = [this] { previewTrackProps(); };
    alphaSlider.Change = [this] { previewTrackProps(); };
    alphaSlider.Scroll = [this] { previewTrackProps(); };
    patternCombo.Click = [this] { previewTrackProps(); };
    patternCombo.Change = [this] { previewTrackProps(); };
    picColor.Click = [this] { picColor_Click(); };
    Text5.DblClick = [this] { openLink(); };
    cmdGotoURL.Click = [this] { openLink(); };
    OKButton.Click = [this] { OKButton_Click(); };
    CancelButton.Click = [this] { CancelButton_Click(); };
}

void frmEditTrackForm::layOut()
{
    // The boxes end at 1560 + 3720 = 5280, which leaves the left margin of 240 on the right as
    // well, in a width of 5520.
    constexpr float kLeft = 240, kBoxLeft = 1560, kBoxWidth = 3720, kRow = 400;
    SetClientSize(*this, 5520, 6600);
    titlelabel.Move(kLeft, 120, 5040, 400);
    float y = 640;
    Label1.Move(kLeft, y, 1200, 285);
    Text1.Move(kBoxLeft, y, kBoxWidth, 315);
    y += kRow;
    Label2.Move(kLeft, y, 1200, 285);
    Text2.Move(kBoxLeft, y, kBoxWidth, 600);
    y += 680;
    Label3.Move(kLeft, y, 1200, 285);
    Text3.Move(kBoxLeft, y, kBoxWidth, 600);
    y += 680;
    Label4.Move(kLeft, y, 1200, 285);
    Text4.Move(kBoxLeft, y, kBoxWidth, 315);
    y += kRow;
    Label5.Move(kLeft, y, 1200, 285);
    Text5.Move(kBoxLeft, y, kBoxWidth - 960, 315);
    cmdGotoURL.Move(kBoxLeft + kBoxWidth - 900, y, 900, 315);
    y += kRow;
    Label6.Move(kLeft, y, 1200, 285);
    Text6.Move(kBoxLeft, y, kBoxWidth, 315);
    y += kRow + 80;
    Label7.Move(kLeft, y, 1200, 285);
    widthSlider.Move(kBoxLeft, y, kBoxWidth - 840, 420);
    widthbox.Move(kBoxLeft + kBoxWidth - 720, y, 720, 315);
    y += 500;
    Label8.Move(kLeft, y, 1200, 285);
    picColor.Move(kBoxLeft, y, 720, 315);
    y += kRow;
    Label9.Move(kLeft, y, 1200, 285);
    patternCombo.Move(kBoxLeft, y, 2000, 315);
    y += kRow + 80;
    Label10.Move(kLeft, y, 1200, 285);
    alphaSlider.Move(kBoxLeft, y, kBoxWidth - 840, 420);
    alphabox.Move(kBoxLeft + kBoxWidth - 720, y, 720, 315);
    y += 560;
    OKButton.Move(1560, y, 1320, 375);
    CancelButton.Move(3000, y, 1320, 375);
}

void frmEditTrackForm::Form_Load()
{
    // The form must see key presses before the focused box does, or Form_KeyPress could not catch
    // Ctrl+A.
    KeyPreview(true);
    patternCombo.ListIndex(0);
}

void frmEditTrackForm::Form_KeyPress(int& KeyAscii)
{
    if (KeyAscii != kTrackCtrlA)
        return;
    if (auto* box = dynamic_cast<forms::TextBox*>(ActiveControl())) {
        box->SelStart(0);
        box->SelLength(static_cast<int>(box->Text().size()));
        // Zero swallows the key, so the box does not handle it too. With the focus on another kind
        // of control the cast gives null and the key passes on unchanged.
        KeyAscii = 0;
    }
}

void frmEditTrackForm::fill(const EventArgs& d)
{
    // Setting the controls fires their change handlers: while the editor fills, a preview would
    // send a half-filled style (the previous track's colour or pattern) to this track.
    filling_ = true;
    try {
        forms::TextBox* boxes[] = {&Text1, &Text2, &Text3, &Text4, &Text5, &Text6};
        std::string* olds[] = {&old1, &old2, &old3, &old4, &old5, &old6};
        for (unsigned i = 0; i < 6; ++i) {
            boxes[i]->Text(d.text(i));
            *olds[i] = d.text(i);
        }
        // Halves go to the even number in the default rounding mode, so 2.5 becomes 2 and 3.5
        // becomes 4.
        const int width = static_cast<int>(std::nearbyint(d.number(6)));
        widthSlider.Value(std::clamp(width, kMinWidth, kMaxWidth));
        alphaSlider.Value(std::clamp(static_cast<int>(d.i2(7)), 0, kMaxAlpha));
        patternCombo.ListIndex(std::clamp(static_cast<int>(d.i2(8)), 0, static_cast<int>(std::size(kPatterns)) - 1));
        picColor.BackColor(static_cast<uint32_t>(d.i4(9)));
        widthbox.Text(std::to_string(widthSlider.Value()));
        alphabox.Text(std::to_string(alphaSlider.Value()));
        // The kept numbers are not the clamped ones: a width of 20 puts the slider at 15, yet
        // Cancel sends 20 back. Taking them from the controls would alter such a track on Cancel.
        origWidth = static_cast<int16_t>(width);
        origAlpha = d.i2(7);
        origPattern = d.i2(8);
        origColor = d.i4(9);
    } catch (...) {
        // Left set after a failed fill, the flag would silence every later preview.
        filling_ = false;
        throw;
    }
    filling_ = false;
    // The state just delivered is now what Cancel goes back to, so earlier previews no longer
    // count.
    previewed_ = false;
}

void frmEditTrackForm::sendCurrentState()
{
    // The texts travel with every style preview, including whatever has been typed so far, which
    // is why Cancel has to restore them too. Its call lists the arguments in this same order;
    // change both together.
    CallControl("setTrackProps",
        {TextArg(Text1.Text()), TextArg(Text2.Text()), TextArg(Text3.Text()), TextArg(Text4.Text()),
            TextArg(Text5.Text()), TextArg(Text6.Text()), TextArg(StaticRightClick_Layer),
            I4Arg(StaticRightClick_track), R4Arg(static_cast<float>(widthSlider.Value())), I2Arg(alphaSlider.Value()),
            I2Arg(patternCombo.ListIndex()), I4Arg(static_cast<int32_t>(picColor.BackColor()))});
}

void frmEditTrackForm::previewTrackProps()
{
    if (filling_ || !Visible())
        return;
    sendCurrentState();
    previewed_ = true;
    widthbox.Text(std::to_string(widthSlider.Value()));
    alphabox.Text(std::to_string(alphaSlider.Value()));
}

void frmEditTrackForm::picColor_Click()
{
    // The swatch has no change handler, so a newly picked colour is previewed from here.
    if (AskSwatchColor(ComDlg, picColor))
        previewTrackProps();
}

void frmEditTrackForm::openLink()
{
    if (!Text5.Text().empty())
        forms::OpenWebAddress(Text5.Text());
}

void frmEditTrackForm::OKButton_Click()
{
    // Sent even when nothing was previewed, because text edits made after the last style change
    // have not reached the control yet.
    sendCurrentState();
    forms::Unload(*this);
}

void frmEditTrackForm::CancelButton_Click()
{
    // Only previews changed the track: with none, there is nothing to put back, and sending the
    // delivered state would mark an untouched file modified.
    if (previewed_)
        CallControl("setTrackProps",
            {TextArg(old1), TextArg(old2), TextArg(old3), TextArg(old4), TextArg(old5), TextArg(old6),
                TextArg(StaticRightClick_Layer), I4Arg(StaticRightClick_track), R4Arg(static_cast<float>(origWidth)),
                I2Arg(origAlpha), I2Arg(origPattern), I4Arg(origColor)});
    forms::Unload(*this);
}

void RequestTrackProperties(const std::string& path, int32_t track)
{
    frmEditTrack->titlelabel.Caption("Edit Track Information");
    // The target is stored before asking: fill takes only texts and style from the answer, and
    // every later setTrackProps addresses the track by these two fields.
    frmEditTrack->StaticRightClick_Layer = path;
    frmEditTrack->StaticRightClick_track = track;
    RequestTrackForEditing(path, track);
}

void FillTrackPropertyEditor(const EventArgs& delivered)
{
    // Filling comes before showing, so the window does not open with the previous track's values.
    frmEditTrack->fill(delivered);
    frmEditTrack->Show(forms::vbModeless);
}

} // namespace mapwright
