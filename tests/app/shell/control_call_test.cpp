// Calling the control from any window: the argument makers' kinds, a call with no control, and
// the messages for addTrack's results.
#include "app/shell/control_call.h"

#include <gtest/gtest.h>

#include "platform/forms/errors.h"

#include "tests/platform/forms/forms_fixture.h"

namespace {

using namespace mapwright;

// Checks the values passed to the control and what the user is told afterwards. The makers must
// produce exact variant kinds, a call with no control set must throw, and each addTrack result
// must lead to its own message box or to none. The message boxes are recorded by the forms
// fixture, not answered by a user.
TEST(ControlArguments, EachMakerGivesTheKindTheControlDeclares)
{
    com::Variant text = TextArg("/t/a.gpx");
    EXPECT_EQ(text.kind, com::Kind::Bstr);
    EXPECT_EQ(com::variantText(text), "/t/a.gpx");
    // The text argument carries a string that has to be released by hand; the plain numbers below
    // hold nothing to free.
    com::VariantClear(text);
    EXPECT_EQ(I2Arg(-1).kind, com::Kind::I2);
    EXPECT_EQ(I2Arg(-1).i2, -1);
    EXPECT_EQ(I4Arg(2190).kind, com::Kind::I4);
    EXPECT_EQ(R4Arg(0.5f).kind, com::Kind::R4);
    EXPECT_EQ(R8Arg(1e6).kind, com::Kind::R8);
    EXPECT_EQ(BoolArg(true).kind, com::Kind::Bool);
    // A flag travels as a 16-bit integer with true as -1, not 1, unlike BoolArg, which has a kind
    // of its own.
    EXPECT_EQ(FlagArg(true).i2, -1);
    EXPECT_EQ(FlagArg(false).i2, 0);
    double x = 0;
    int16_t zone = 0;
    EXPECT_EQ(RefArg(&x).kind, com::Kind::RefR8);
    EXPECT_EQ(RefArg(&zone).kind, com::Kind::RefI2);
}

class ControlCall : public forms_test::FormsTest { };

TEST_F(ControlCall, ACallWithoutAControlRaisesARunTimeError)
{
    SetMapControl(nullptr);
    EXPECT_THROW(CallControl("forcepaint", {BoolArg(false)}), forms::RuntimeError);
}

TEST_F(ControlCall, AddTrackResultsShowTheirMessageOnce)
{
    const struct {
        double result;
        bool warning;
        std::vector<std::string> prompts;
        int icon;
    } rows[] = {
        {kAddTrackLoaded, false, {}, 0},
        {kAddTrackAlreadyLoaded, false, {}, 0},
        {-2, false, {}, 0},
        {kAddTrackUnreadable, false, {"Error reading file: /t/a.gpx"}, forms::vbCritical},
        {kAddTrackUnreadable, true, {"Error reading file: /t/a.gpx"}, forms::vbExclamation},
        {kAddTrackKmlDownloadFailed, false, {"Error downloading KML data from server"}, forms::vbExclamation},
        {kAddTrackKmlDownloadFailed, true, {"Error downloading KML data from server"}, forms::vbExclamation},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.result);
        // The recorder keeps earlier requests, so it is emptied for each row; otherwise a silent
        // result would seem to repeat the previous row's prompt.
        boxes->clear();
        ShowAddTrackResult(row.result, "/t/a.gpx", row.warning);
        std::vector<std::string> prompts;
        for (const forms::MsgBoxRequest& request : boxes->asked())
            prompts.push_back(request.prompt);
        EXPECT_EQ(prompts, row.prompts);
        // Silent rows record no request, so there is no element 0 to read an icon from.
        if (!prompts.empty()) {
            EXPECT_EQ(boxes->asked()[0].icon(), row.icon);
        }
    }
}

} // namespace
