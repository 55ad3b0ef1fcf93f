#pragma once
// The log book's entry editor: a modeless dialog on one entry's summary figures, or on a new
// hand-made entry. It works on a copy; OK stores the copy where the entry stands then (a new
// entry is appended at that moment), so changes to the log while the dialog is open never make
// it write over another entry.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/forms/forms.h"

#include "app/shell/app_records.h"

namespace mapwright {

class frmCalendarEditForm : public forms::Form {
public:
    frmCalendarEditForm();

    forms::Label Label1{this, "Label1"};
    forms::TextBox Text1{this, "Text1"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox Text2{this, "Text2"};
    forms::Label Label3{this, "Label3"};
    forms::TextBox Text3{this, "Text3"};
    forms::Label Label4{this, "Label4"};
    forms::TextBox Text4{this, "Text4"};
    forms::Label Label5{this, "Label5"};
    forms::TextBox Text5{this, "Text5"};
    forms::Label Label6{this, "Label6"};
    forms::TextBox Text6{this, "Text6"};
    forms::Label Label7{this, "Label7"};
    forms::TextBox Text7{this, "Text7"};
    forms::Label Label8{this, "Label8"};
    forms::TextBox Text8{this, "Text8"};
    forms::Label Label9{this, "Label9"};
    forms::ComboBox typecmb{this, "typecmb"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

    void cmdOK_Click();
    void cmdCancel_Click();
    bool editsNewEntry() const { return isNew_; }

protected:
    void Form_Load() override;

private:
    void placeControls();
    void fillBoxes();
    // A box of a number with a unit: the text it was filled with, the value that text stands for,
    // the reader of a typed text, the most an outing may hold and its text in the shown unit,
    // whether an empty box or "No Data" stands for no value, and the box's label and units for
    // the messages.
    struct UnitBox {
        const forms::TextBox& text;
        const std::string& shown;
        double stored;
        std::optional<double> (*read)(const std::string&);
        double most;
        std::string (*format)(double);
        bool takesNoData;
        const char* label;
        const char* units;
    };
    std::optional<double> readUnitBox(const UnitBox& box) const;
    // False, with its message, when a distance, climbing or speed box cannot be read or holds a
    // value no outing has.
    bool readBoxes();
    // Where the entry the dialog opened on stands now; -1 when it is no longer in the log.
    int32_t currentPositionOfEntry() const;

    LayerRecord work_;
    // The texts the unit boxes were filled with: a box left as it was keeps the exact value, not
    // the value of its rounded text.
    std::string shownDistance_, shownClimb_, shownSpeed_;
    LayerRecord original_;
    int32_t loadedIndex_ = -1;
    uint64_t loadedGeneration_ = 0;
    bool isNew_ = false;
};

inline forms::DefaultInstance<frmCalendarEditForm> frmCalendarEdit;

// Opens the editor on the entry at CurrentLogEntry (LogCount: a new entry), with that caption;
// a new entry's date box gets presetDate.
void OpenLogEntryEditor(const std::string& caption, const std::string& presetDate);

} // namespace mapwright
