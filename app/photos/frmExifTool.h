#pragma once
// The notice shown when photo positions are to be written into Exif headers and ExifTool is not
// installed: it names the Debian package that provides the program. Nothing is downloaded.
#include "platform/forms/forms.h"

namespace mapwright {

// The program the engine runs, and the package that installs it.
inline constexpr const char* kExifToolProgram = "/usr/bin/exiftool";
inline constexpr const char* kExifToolPackage = "libimage-exiftool-perl";

class frmExifToolForm : public forms::Form {
public:
    frmExifToolForm();

    forms::Label Label1{this, "Label1"};
    forms::Label Label3{this, "Label3"};
    forms::Label Label2{this, "Label2"};
    forms::CommandButton OKButton{this, "OKButton"};

protected:
    void Form_Load() override;
};

inline forms::DefaultInstance<frmExifToolForm> frmExifTool;

// Whether the program that writes Exif headers can be started: Debian's, or one on PATH (the
// engine runs the same one).
bool ExifToolInstalled();

} // namespace mapwright
