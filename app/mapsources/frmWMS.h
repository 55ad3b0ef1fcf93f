#pragma once
// The user's custom WMS map servers: add, edit, remove, switch on and off, and bind to the map's
// shortcut keys 1 and 2. Every change reaches WmsServers and the control at once.
#include <cstdint>
#include <vector>

#include "platform/forms/forms.h"

namespace mapwright {

class frmWMSForm : public forms::Form {
public:
    frmWMSForm();

    forms::ListView wmsLV{this, "wmsLV"};
    forms::CommandButton cmdAddClick{this, "cmdAddClick"};
    forms::CommandButton cmdRemove{this, "cmdRemove"};
    forms::Frame Frame1{this, "Frame1"};
    forms::Label Label3{&Frame1, "Label3"};
    forms::TextBox nametext{&Frame1, "nametext"};
    forms::Label Label1{&Frame1, "Label1"};
    forms::TextBox serverText{&Frame1, "serverText"};
    forms::Label Label2{&Frame1, "Label2"};
    forms::TextBox requestText{&Frame1, "requestText", -1, forms::TextBox::MultiLine};
    forms::TextBox numText{&Frame1, "numText"};
    forms::Label Label6{&Frame1, "Label6"};
    forms::CommandButton cmdUpdate{&Frame1, "cmdUpdate"};
    forms::CommandButton cmdHelp{&Frame1, "cmdHelp"};
    forms::CommandButton cmdshort1{&Frame1, "cmdshort1"};
    forms::CommandButton cmdshort2{&Frame1, "cmdshort2"};

    // Refills the main window's tile-set choice after the servers changed.
    void setupTilesets();

    void wmsLV_Click();
    void wmsLV_ItemCheck(forms::ListItem& item);
    void cmdAddClick_Click();
    void cmdUpdate_Click();
    void cmdRemove_Click();
    void setShortcut(int16_t key);

protected:
    void Form_Load() override;

private:
    void enableEditing(bool on);
    void addServerRow(int record);
    void fitColumns();
    void placeBelowRequestNote();
    // The record a row (1-based) stands for, -1 for none.
    int recordOfRow(int row) const;
    void sendServer(int record, int16_t active);
    void forgetServer(int16_t number);

    // Rows and records part ways once the special entry is not first: rows map to records here.
    std::vector<int> rowRecords_;
    int editIndex_ = -1;
    bool enteringNew_ = false;
};

inline forms::DefaultInstance<frmWMSForm> frmWMS;

} // namespace mapwright
