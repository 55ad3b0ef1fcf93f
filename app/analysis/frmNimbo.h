#pragma once
// Batch analyses of whole folders of GPX files in the control: a trip analysis against a polygon,
// an origin and a trail-network file, one statistics line per file, and a listed selection of files
// written as shapefiles into another folder. The control's messages fill the status list.
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmNimboForm : public forms::Form {
public:
    frmNimboForm();

    forms::Label Label1{this, "Label1"};
    forms::TextBox polygontext{this, "polygontext"};
    forms::CommandButton cmdPolyExplore{this, "cmdPolyExplore"};
    forms::CommandButton cmdexplorepoly{this, "cmdexplorepoly"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox gpxtext{this, "gpxtext"};
    forms::CommandButton cmdGPXExplore{this, "cmdGPXExplore"};
    forms::CommandButton cmdexplore2{this, "cmdexplore2"};
    forms::Label Label3{this, "Label3"};
    forms::TextBox origintext{this, "origintext"};
    forms::CommandButton cmdOriginBrowse{this, "cmdOriginBrowse"};
    forms::CommandButton cmdexplore3{this, "cmdexplore3"};
    forms::Label Label4{this, "Label4"};
    forms::TextBox networktext{this, "networktext"};
    forms::CommandButton cmdNetworkBrowse{this, "cmdNetworkBrowse"};
    forms::CheckBox chkaccuracy{this, "chkaccuracy"};
    forms::ListBox statuswindow{this, "statuswindow"};
    forms::CommandButton cmdGo{this, "cmdGo"};
    forms::CommandButton cmdstats{this, "cmdstats"};
    forms::Line Line1{this, "Line1"};
    forms::Label Label6{this, "Label6"};
    forms::Label Label7{this, "Label7"};
    forms::TextBox filelisttext{this, "filelisttext"};
    forms::CommandButton cmdfileListBrowse{this, "cmdfileListBrowse"};
    forms::Label Label8{this, "Label8"};
    forms::TextBox filesgpxdir{this, "filesgpxdir"};
    forms::CommandButton browsefilesGPX{this, "browsefilesGPX"};
    forms::Label Label9{this, "Label9"};
    forms::TextBox desttext{this, "desttext"};
    forms::CommandButton cmdBrowseDest{this, "cmdBrowseDest"};
    forms::CommandButton cmdSelectFiles{this, "cmdSelectFiles"};

    // A message of the control (the returnMakeNimboMessage event).
    void addStatusLine(const std::string& line);

protected:
    void Form_Load() override;

private:
    enum class TrackFile { Polygon, Origin, Network, FileList };
    void chooseFile(TrackFile which);
    void chooseFolder(forms::TextBox& box, const std::string& startFolder, bool storeAsGpxFolder);
    void run(int command);
};

inline forms::DefaultInstance<frmNimboForm> frmNimbo;

} // namespace mapwright
