#pragma once
// The seven reference overlays (boundaries, cities, roads) the control draws over the map apart
// from the user's own files: each row shows or hides one, names its file, fetches it from the
// maker's site or takes a local file instead. Loaded hidden at start, so that its load reopens
// the ticked overlays.
#include "platform/forms/forms.h"

namespace mapwright {

inline constexpr int kGisLayerRows = 7;

class frmLayerForm : public forms::Form {
public:
    frmLayerForm();

    forms::Label lblShow{this, "lblShow"};
    forms::ControlArray<forms::CheckBox> layercheck{this, "layercheck", kGisLayerRows};
    forms::ControlArray<forms::TextBox> pathbox{this, "pathbox", kGisLayerRows};
    forms::ControlArray<forms::CommandButton> download{this, "download", kGisLayerRows};
    forms::ControlArray<forms::CommandButton> findbutton{this, "findbutton", kGisLayerRows};
    forms::ProgressBar progressbar{this, "progressbar"};

    void layercheck_Click(int Index);
    void download_Click(int Index);
    void findbutton_Click(int Index);
    // The control's report of the running download, in percent.
    void showDownloadProgress(int percent);

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    void layOut();
    void loadRow(int row);
    int runDownload(int row, const std::string& fileName);
    void endDownload(int row);
    bool downloading() const { return progressbar.Visible(); }

    // Set while the load opens the ticked overlays: no repaint and no message per file.
    bool loading = false;
};

inline forms::DefaultInstance<frmLayerForm> frmLayer;

} // namespace mapwright
