// Option buttons: the options placed directly in one container (the form, a frame, a frame inside
// that frame) form one group with exactly one chosen, whether the user clicks or code sets them.
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/forms/forms_fixture.h"

namespace forms_test {
namespace {

// Puts two option buttons into each of three nested containers and runs a table of actions against
// them. Every case starts with the A option chosen in each container, performs its action by
// clicking widgets or by setting Value, and compares the names of all chosen options with one
// expected string. As the string covers all six options, a case fails when its own group ends up
// wrong and also when the action disturbs another group.
class OptionGroupsForm : public forms::Form {
public:
    OptionGroupsForm() : Form("frmOptionGroups")
    {
        Move(0, 0, 6000, 5000);
        optOwnA.Move(120, 120, 1800, 300);
        optOwnB.Move(120, 480, 1800, 300);
        fraOuter.Move(2100, 120, 3600, 4000);
        // Positions count from the container's corner, so the options in both frames can use the
        // same numbers without overlapping.
        optOuterA.Move(120, 300, 1500, 300);
        optOuterB.Move(120, 660, 1500, 300);
        fraInner.Move(120, 1200, 3000, 2000);
        optInnerA.Move(120, 300, 1500, 300);
        optInnerB.Move(120, 660, 1500, 300);
        for (forms::OptionButton* option : options())
            option->Caption(option->Name());
    }
    // The order of these members matters: they are constructed from top to bottom and destroyed in
    // reverse, so a frame exists before the options placed in it and outlives them.
    forms::OptionButton optOwnA{this, "optOwnA"};
    forms::OptionButton optOwnB{this, "optOwnB"};
    forms::Frame fraOuter{this, "fraOuter"};
    forms::OptionButton optOuterA{&fraOuter, "optOuterA"};
    forms::OptionButton optOuterB{&fraOuter, "optOuterB"};
    forms::Frame fraInner{&fraOuter, "fraInner"};
    forms::OptionButton optInnerA{&fraInner, "optInnerA"};
    forms::OptionButton optInnerB{&fraInner, "optInnerB"};

    // This order fixes the order of names in chosen(), and so how the expected strings in the
    // table must be written.
    std::vector<forms::OptionButton*> options()
    {
        return {&optOwnA, &optOwnB, &optOuterA, &optOuterB, &optInnerA, &optInnerB};
    }
    // The names of the chosen options, in the order of the form.
    std::string chosen()
    {
        std::string names;
        for (forms::OptionButton* option : options())
            if (option->Value())
                names += (names.empty() ? "" : " ") + option->Name();
        return names;
    }
};

inline forms::DefaultInstance<OptionGroupsForm> frmOptionGroups;

void clickOption(forms::OptionButton& option) { QTest::mouseClick(option.widget(), Qt::LeftButton); }

struct GroupCase {
    const char* name;
    std::function<void(OptionGroupsForm&)> act;
    // Names joined by single spaces, in the order of options(). A group with nothing chosen simply
    // has no name here: "optOuterA optInnerA" means that the form's own group is empty.
    const char* chosen;
};

// GoogleTest finds this by the argument's namespace and prints the case's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

// The empty body makes the fixture a concrete class; the class that TEST_P derives from it
// overrides the body with the real test.
class OptionGroups : public FormsTest, public ::testing::WithParamInterface<GroupCase> {
    void TestBody() override { }
};

// The table is built during static initialization, so the actions capture nothing and receive the
// form as an argument when the test runs.
const std::vector<GroupCase> kOptionGroupCases = {
    {"NothingDone", [](OptionGroupsForm&) {}, "optOwnA optOuterA optInnerA"},
    {"AClickOnTheFormsChosenOptionKeepsIt", [](OptionGroupsForm& f) { clickOption(f.optOwnA); },
        "optOwnA optOuterA optInnerA"},
    {"AClickOnAFramesChosenOptionKeepsIt", [](OptionGroupsForm& f) { clickOption(f.optOuterA); },
        "optOwnA optOuterA optInnerA"},
    {"AClickOnTheFormsOtherOptionClearsOnlyTheForms", [](OptionGroupsForm& f) { clickOption(f.optOwnB); },
        "optOwnB optOuterA optInnerA"},
    {"AClickInTheOuterFrameClearsOnlyItsOwn", [](OptionGroupsForm& f) { clickOption(f.optOuterB); },
        "optOwnA optOuterB optInnerA"},
    {"AClickInTheInnerFrameClearsOnlyItsOwn", [](OptionGroupsForm& f) { clickOption(f.optInnerB); },
        "optOwnA optOuterA optInnerB"},
    {"ClicksBackAndForth",
        [](OptionGroupsForm& f) {
            // The form's group goes to B and back to A, and the last click hits the option already
            // chosen, which must stay. The inner frame keeps its B throughout.
            clickOption(f.optOwnB);
            clickOption(f.optInnerB);
            clickOption(f.optOwnA);
            clickOption(f.optOwnA);
        },
        "optOwnA optOuterA optInnerB"},
    {"CodeChoosingClearsOnlyItsContainersOther", [](OptionGroupsForm& f) { f.optOuterB.Value(true); },
        "optOwnA optOuterB optInnerA"},
    {"CodeChoosingOnTheFormLeavesTheFramesAlone", [](OptionGroupsForm& f) { f.optOwnB.Value(true); },
        "optOwnB optOuterA optInnerA"},
    {"CodeMayLeaveAGroupWithNoneChosen", [](OptionGroupsForm& f) { f.optOwnA.Value(false); }, "optOuterA optInnerA"},
    {"AClickChoosesInAGroupCodeLeftEmpty",
        [](OptionGroupsForm& f) {
            // The first click chooses in an empty group; the second must not clear the choice
            // again.
            f.optOuterA.Value(false);
            clickOption(f.optOuterB);
            clickOption(f.optOuterB);
        },
        "optOwnA optOuterB optInnerA"},
};

TEST_P(OptionGroups, LeaveExactlyTheChosenOptionOfEachContainer)
{
    const GroupCase& c = GetParam();
    OptionGroupsForm& form = *frmOptionGroups;
    form.Show();
    // Set explicitly, so that the result does not depend on which options a new form starts with.
    form.optOwnA.Value(true);
    form.optOuterA.Value(true);
    form.optInnerA.Value(true);
    c.act(form);
    EXPECT_EQ(form.chosen(), c.chosen);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which binds the names in the table.
INSTANTIATE_TEST_SUITE_P(Cases, OptionGroups, ::testing::ValuesIn(kOptionGroupCases),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace forms_test
