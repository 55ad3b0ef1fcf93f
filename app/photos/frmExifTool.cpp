#include "app/photos/frmExifTool.h"

#include "platform/port/paths.h"

namespace mapwright {

bool ExifToolInstalled() { return !port::findProgram(kExifToolProgram, "exiftool").empty(); }

frmExifToolForm::frmExifToolForm() : Form("frmExifTool")
{
    Caption("Exiftool required");
    BorderStyle(forms::vbFixedDialog);
    Label1.FontBold(true);
    Label1.Caption("exiftool was not found. Mapwright looks for");
    Label2.WordWrap(true);
    // The package name and the command each stand on a line of their own: wrapped at a hyphen,
    // they would read as something else to type.
    Label2.Caption(std::string("Writing positions into JPEG EXIF headers needs ExifTool, which Debian provides in the "
                               "package\n") +
        kExifToolPackage + "\nInstall it, for example with:\nsudo apt-get install " + kExifToolPackage +
        "\nthen begin Geosnap again.");
    OKButton.Caption("OK");
    OKButton.Default(true);
    OKButton.Cancel(true);
    OKButton.Click = [this] { forms::Unload(*this); };
}

void frmExifToolForm::Form_Load()
{
    Move(Left(), Top(), 6000, 3560);
    Label1.Move(240, 240, 5400, 285);
    Label3.Move(240, 560, 5400, 285);
    Label3.Caption(std::string(kExifToolProgram) + " and for exiftool in every folder of PATH.");
    Label2.Move(240, 960, 5400, 1620);
    OKButton.Move(4440, 2700, 1200, 375);
}

} // namespace mapwright
