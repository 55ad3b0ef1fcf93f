#pragma once
// The place search: the control asks an online place-name service, draws the hits and reports
// each as a row here; choosing a row moves the map to it. The last seven successful search texts
// are offered again.
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmSearchForm : public forms::Form {
public:
    frmSearchForm();

    forms::Label lblPrompt{this, "lblPrompt"};
    forms::ComboBox searchCombo{this, "searchCombo"};
    forms::CommandButton cmdNewSearch{this, "cmdNewSearch"};
    forms::Label lblResults{this, "lblResults"};
    forms::ListBox searchResults{this, "searchResults"};
    forms::CommandButton cmdGoto{this, "cmdGoto"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::Label lblNote{this, "lblNote"};

    void search();
    void gotoSelected();
    // One row of a hit the control reports: its name with its longitude and latitude.
    void addResult(const std::string& name, double x, double y);

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
};

inline forms::DefaultInstance<frmSearchForm> frmSearch;

} // namespace mapwright
