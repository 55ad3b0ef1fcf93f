// The event rule: a value set by code fires Click or Change at once and only on a real change;
// the user's click on a two-state button has flipped the value when the handler runs.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include "tests/platform/forms/sample_form.h"

namespace forms_test {
namespace {

// Runs a table of small scenarios against the sample form and compares the events each one logs
// with an exact list. For each case the parameterized test performs the optional preparation,
// clears the shared log, performs the action and compares. The form's handlers write entries such
// as "chkX_Click:1", with the value they saw while running, so a case checks the timing of the
// change as well as the event. Where silence alone would prove little, the action adds a note() of
// the resulting state.
struct RuleCase {
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores.
    const char* name;
    // Null when the case starts from the form's initial state.
    std::function<void(SampleForm&)> prepare; // not recorded
    std::function<void(SampleForm&)> act;
    // Compared in order and in number; an empty list demands that nothing fires.
    std::vector<std::string> fired;
};

// googletest finds this through the argument's namespace and prints the case by its name.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

std::string caseName(const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; }

class EventRule : public SampleFormTest, public ::testing::WithParamInterface<RuleCase> {
    // Makes the fixture a concrete class; the class that TEST_P derives from it supplies the body
    // that runs.
    void TestBody() override { }
};

// The cases named "Same" set the value once in the preparation, unrecorded, and again in the
// action, so an event for the repeated value would show up in the log.
const std::vector<RuleCase> kCases = {
    {"TextSetFiresChange", nullptr, [](SampleForm& f) { f.txtName.Text("abc"); }, {"txtName_Change:abc"}},
    {"TextSetToSameIsSilent", [](SampleForm& f) { f.txtName.Text("abc"); },
        [](SampleForm& f) { f.txtName.Text("abc"); }, {}},
    {"TextTypedFiresPerCharacter", [](SampleForm& f) { f.Show(); },
        [](SampleForm& f) { QTest::keyClicks(f.txtName.widget(), "ab"); }, {"txtName_Change:a", "txtName_Change:ab"}},
    {"MultiLineTextSetIsSilentWithoutHandler", nullptr,
        [](SampleForm& f) {
            f.txtNotes.Text("one\r\ntwo");
            // No handler writes an entry here, so the note shows that the text was set and kept
            // its \r\n.
            note("notes:" + f.txtNotes.Text());
        },
        {"notes:one\r\ntwo"}},
    {"CheckSetFiresClick", nullptr, [](SampleForm& f) { f.chkX.Value(1); }, {"chkX_Click:1"}},
    {"CheckSetToSameIsSilent", [](SampleForm& f) { f.chkX.Value(1); }, [](SampleForm& f) { f.chkX.Value(1); }, {}},
    {"CheckClearFiresClick", [](SampleForm& f) { f.chkX.Value(1); }, [](SampleForm& f) { f.chkX.Value(0); },
        {"chkX_Click:0"}},
    {"CheckUserClickFlipsBeforeHandler", [](SampleForm& f) { f.Show(); },
        [](SampleForm& f) { QTest::mouseClick(f.chkX.widget(), Qt::LeftButton); }, {"chkX_Click:1"}},
    {"OptionSetFiresClickOnlyOnTheSelectedOne", [](SampleForm& f) { f.optA.Value(true); },
        [](SampleForm& f) {
            // Selecting one option clears the other. The log must hold the click of optB but none
            // for optA, whose new value is noted afterwards.
            f.optB.Value(true);
            note("optA:" + std::to_string(f.optA.Value()));
        },
        {"optB_Click:1", "optA:0"}},
    {"OptionSetToSameIsSilent", [](SampleForm& f) { f.optA.Value(true); }, [](SampleForm& f) { f.optA.Value(true); },
        {}},
    {"OptionClearedByCodeIsSilent", [](SampleForm& f) { f.optA.Value(true); },
        [](SampleForm& f) {
            // Clearing the selected option must take effect, as the note shows, without counting
            // as a click.
            f.optA.Value(false);
            note("optA:" + std::to_string(f.optA.Value()));
        },
        {"optA:0"}},
    {"OptionUserClickSelectsBeforeHandler", [](SampleForm& f) { f.Show(); },
        [](SampleForm& f) { QTest::mouseClick(f.optB.widget(), Qt::LeftButton); }, {"optB_Click:1"}},
    {"ComboListIndexFiresClick", nullptr, [](SampleForm& f) { f.cboList.ListIndex(1); }, {"cboList_Click:1"}},
    {"ComboListIndexSameIsSilent", [](SampleForm& f) { f.cboList.ListIndex(1); },
        [](SampleForm& f) { f.cboList.ListIndex(1); }, {}},
    {"ComboListTextSelectsItem", nullptr, [](SampleForm& f) { f.cboList.Text("C"); }, {"cboList_Click:2"}},
    {"ComboListTextOfSelectedIsSilent", [](SampleForm& f) { f.cboList.ListIndex(2); },
        [](SampleForm& f) { f.cboList.Text("c"); }, {}},
    {"ComboUnlistedTextRaises383", nullptr,
        [](SampleForm& f) {
            // The error is turned into a log entry inside the action. If nothing were raised, the
            // log would stay empty and the case would fail.
            try {
                f.cboList.Text("zzz");
            } catch (const RuntimeError& e) {
                note("error:" + std::to_string(e.Number()));
            }
        },
        {"error:383"}},
    {"ComboAddItemIsSilent", [](SampleForm& f) { f.cboList.ListIndex(0); },
        [](SampleForm& f) {
            // The selection stays with its item: inserting before it moves the index from 0 to 1,
            // and that shift is not a click.
            f.cboList.AddItem("first", 0);
            note("index:" + std::to_string(f.cboList.ListIndex()));
        },
        {"index:1"}},
    {"EditableComboTextFiresChange", nullptr, [](SampleForm& f) { f.cboEdit.Text("typed"); }, {"cboEdit_Change:typed"}},
    {"EditableComboSameTextIsSilent", [](SampleForm& f) { f.cboEdit.Text("typed"); },
        [](SampleForm& f) { f.cboEdit.Text("typed"); }, {}},
    {"EditableComboChoiceIsClickNotChange", nullptr, [](SampleForm& f) { f.cboEdit.ListIndex(1); },
        {"cboEdit_Click:1"}},
    {"EditableComboTypingFiresChange", [](SampleForm& f) { f.Show(); },
        [](SampleForm& f) { QTest::keyClicks(static_cast<QComboBox*>(f.cboEdit.widget())->lineEdit(), "x"); },
        {"cboEdit_Change:x"}},
    {"ListBoxListIndexFiresClick", nullptr, [](SampleForm& f) { f.lstItems.ListIndex(2); }, {"lstItems_Click:2"}},
    {"ScrollValueFiresChange", nullptr, [](SampleForm& f) { f.hsbZoom.Value(10); }, {"hsbZoom_Change:10"}},
    {"ScrollSameValueIsSilent", [](SampleForm& f) { f.hsbZoom.Value(10); }, [](SampleForm& f) { f.hsbZoom.Value(10); },
        {}},
    {"ScrollDragScrollsThenChangesWhenLetGo", nullptr,
        [](SampleForm& f) {
            auto* bar = static_cast<QScrollBar*>(f.hsbZoom.widget());
            // Imitates a drag: while the slider is held, the move is reported as Scroll, and
            // letting it go gives a single Change with the final value.
            bar->setSliderDown(true);
            bar->setSliderPosition(20);
            bar->setSliderDown(false);
        },
        {"hsbZoom_Scroll:20", "hsbZoom_Change:20"}},
    {"ScrollPagingFiresChangeOnly", [](SampleForm& f) { f.hsbZoom.LargeChange(5); },
        [](SampleForm& f) {
            // One page step from 0 with a LargeChange of 5 lands on 5, and no Scroll may precede
            // the Change.
            static_cast<QScrollBar*>(f.hsbZoom.widget())->triggerAction(QAbstractSlider::SliderPageStepAdd);
        },
        {"hsbZoom_Change:5"}},
    {"CommandValueTrueClicks", nullptr, [](SampleForm& f) { f.cmdOK.Value(true); }, {"cmdOK_Click"}},
    {"ControlArrayPassesIndex", nullptr, [](SampleForm& f) { f.cmdP(2).Value(true); }, {"cmdP_Click:2"}},
};

TEST_P(EventRule, FiresExactlyAsExpected)
{
    const RuleCase& c = GetParam();
    SampleForm& form = *frmSample;
    // Calling an empty std::function throws, so a case without preparation has to be skipped here.
    if (c.prepare)
        c.prepare(form);
    // Cleared after the preparation, whose events would otherwise be counted as the action's.
    events().clear();
    c.act(form);
    EXPECT_EQ(events(), c.fired);
}

// The naming function gives each case a readable name, for example
// Controls/EventRule.FiresExactlyAsExpected/TextSetFiresChange.
INSTANTIATE_TEST_SUITE_P(Controls, EventRule, ::testing::ValuesIn(kCases), caseName);

} // namespace
} // namespace forms_test
