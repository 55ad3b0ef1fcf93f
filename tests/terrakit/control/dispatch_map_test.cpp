/*
 * Drives the control as a host would, through numbered calls carrying variants, and checks both
 * the answers and the engine state they change. The first tests compare the method and event
 * tables with expected dumps stored beside the sources. The rest share a fixture holding a fresh
 * host per test and look at argument checking, by-reference results, settings that are
 * process-wide, and failures that must come back as ordinary return values.
 */
#include "terrakit/control/dispatch_map.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/fault/translator.h"

#include "terrakit/control/event_table.h"
#include "terrakit/control/guarded.h"
#include "terrakit/control/job_requests.h"
#include "terrakit/core/display_settings.h"
#include "terrakit/core/log.h"
#include "terrakit/model/records.h"

#include "tests/support/control_host.h"
#include "tests/support/source_tree.h"

using namespace terrakit;
using com::Variant;
using shelltest::ControlHost;

namespace {

std::string besideThisFile(const char* name)
{
    return testing_support::sourcePath(std::string("tests/terrakit/control/") + name);
}

TEST(DispatchMap, DumpEqualsTheTypeLibraryTable)
{
    EXPECT_EQ(dispatchMap().dump(), shelltest::readFile(besideThisFile("dispatch_map.expected.txt")));
    EXPECT_EQ(dispatchMap().methods().size(), 116u);
}

TEST(DispatchMap, EventDumpEqualsTheEventMap)
{
    EXPECT_EQ(eventTableDump(), shelltest::readFile(besideThisFile("event_map.expected.txt")));
    ASSERT_EQ(eventTable().size(), 49u);
    // These two spellings are compared letter by letter, so changing either name in the event
    // table fails here.
    EXPECT_EQ(eventTable()[37].params[0].name, "messsage");
    EXPECT_EQ(eventTable()[42].name, "returnRemoveableDrivePath");
}

TEST(DispatchMap, EveryBodyMatchesTheKindsOfItsRow)
{
    EXPECT_TRUE(dispatchMap().bindingMismatches().empty());
    // One fewer than the 116 rows counted in the dump test: a single row has no body bound to it.
    EXPECT_EQ(dispatchMap().boundCount(), 115);
}

TEST(DispatchMap, NamesAreFoundIgnoringLetterCase)
{
    ControlHost host;
    com::DISPID id = 0;
    EXPECT_EQ(host.control->getIDsOfNames("GETVERSION", &id), com::S_OK);
    EXPECT_EQ(id, 56);
    EXPECT_EQ(host.control->getIDsOfNames("addtrack", &id), com::S_OK);
    EXPECT_EQ(id, 87);
    EXPECT_EQ(host.control->getIDsOfNames("noSuchMethod", &id), com::DISP_E_UNKNOWNNAME);
}

class ControlCall : public ::testing::Test {
protected:
    ControlHost host;
};

TEST_F(ControlCall, GetVersionAnswersFivePointEightAsR4)
{
    com::ScopedVariant result;
    ASSERT_EQ(host.call(56, {}, result.get()), com::S_OK);
    ASSERT_EQ(result->kind, com::Kind::R4);
    // Comparing the bits pins the value to the float nearest 5.8; a comparison with the double 5.8
    // would fail, because the two differ after rounding.
    EXPECT_EQ(std::bit_cast<uint32_t>(result->r4), 0x40B9999Au);
}

TEST_F(ControlCall, ArgumentCountAndKindsAreChecked)
{
    com::ScopedVariant result;
    EXPECT_EQ(host.call(56, {Variant::fromI2(1)}, result.get()), com::DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(host.call(17, {Variant::fromI2(1)}, result.get()), com::DISP_E_BADPARAMCOUNT);
    // Starts at a value no two-argument call can report, so the 1 below must have been written by
    // invoke. The index is zero-based in the order of the array: args[1] is the text where a
    // number is wanted.
    unsigned bad = 99;
    Variant text = Variant::fromBstr(nullptr);
    Variant args[2] = {Variant::fromI2(1), text};
    EXPECT_EQ(host.control->invoke(17, args, 2, result.get(), nullptr, &bad), com::DISP_E_TYPEMISMATCH);
    EXPECT_EQ(bad, 1u);
    // 70000 does not fit the I2 index.
    EXPECT_EQ(host.call(17, {Variant::fromI4(70000), Variant::fromI4(0)}), com::DISP_E_OVERFLOW);
}

TEST_F(ControlCall, ReservedAndUnknownIdentifiersAreNotMembers)
{
    // 81 lies inside the range of the 116 rows yet is refused like 0 and 117, which lie just
    // outside it.
    EXPECT_EQ(host.call(81, {}), com::DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(host.call(0, {}), com::DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(host.call(117, {}), com::DISP_E_MEMBERNOTFOUND);
}

TEST_F(ControlCall, HostTrueArrivesAsOne)
{
    // 7 is neither answer, so the 1 below proves the call stored something. COM's own true is -1
    // in 16 bits; the setting must hold 1 instead.
    displaySettings.showScale = 7;
    // setCoordType(coordType, datumType, unitType, showScale BOOL, showGrid, showLLGrid)
    ASSERT_EQ(host.call(84,
                  {Variant::fromI2(1), Variant::fromI2(2), Variant::fromI2(1), Variant::fromBool(true),
                      Variant::fromI2(1), Variant::fromI2(0)}),
        com::S_OK);
    EXPECT_EQ(displaySettings.showScale.load(), 1);
    EXPECT_EQ(displaySettings.coordType.load(), 1);
    EXPECT_EQ(displaySettings.datumIndex.load(), 2);
    // The second call starts from 1, so the 0 below shows that false is written too and not merely
    // left alone.
    ASSERT_EQ(host.call(84,
                  {Variant::fromI2(0), Variant::fromI2(0), Variant::fromI2(0), Variant::fromBool(false),
                      Variant::fromI2(0), Variant::fromI2(0)}),
        com::S_OK);
    EXPECT_EQ(displaySettings.showScale.load(), 0);
}

TEST_F(ControlCall, ByReferenceValuesAreWrittenBack)
{
    // Five different values, so that two references filled in the wrong order would show up in the
    // comparisons.
    jobFlags.simTime = 12.5;
    jobFlags.simEncounters = 3;
    jobFlags.simFinished = 4;
    jobFlags.simFinishedAlone = 5;
    jobFlags.simTotalTripTime = 99.25;
    double simTime = 0, tripTime = 0;
    int32_t encounters = 0, trips = 0, alone = 0;
    com::ScopedVariant result;
    ASSERT_EQ(host.call(41,
                  {Variant::refTo(&simTime), Variant::refTo(&encounters), Variant::refTo(&trips),
                      Variant::refTo(&alone), Variant::refTo(&tripTime)},
                  result.get()),
        com::S_OK);
    EXPECT_EQ(simTime, 12.5);
    EXPECT_EQ(encounters, 3);
    EXPECT_EQ(trips, 4);
    EXPECT_EQ(alone, 5);
    EXPECT_EQ(tripTime, 99.25);
    // A by-value real where a reference is wanted is refused.
    EXPECT_EQ(host.call(41,
                  {Variant::fromR8(1), Variant::refTo(&encounters), Variant::refTo(&trips), Variant::refTo(&alone),
                      Variant::refTo(&tripTime)}),
        com::DISP_E_TYPEMISMATCH);
}

TEST_F(ControlCall, DefaultColorSlotsOutsideTheTableAreIgnored)
{
    // All three calls succeed, but -1 and 26 fall outside the table and change nothing. 25 is the
    // last slot and does take the colour.
    for (int16_t index : {int16_t(-1), int16_t(26), int16_t(25)})
        ASSERT_EQ(host.call(17, {Variant::fromI2(index), Variant::fromI4(0x123456)}), com::S_OK);
    EXPECT_EQ(defaultColors[25].load(), 0x123456);
}

#ifdef MW_TEST_HOOKS
// Each case arms a fault in one body by its context name, then calls that body by identifier. The
// call still answers S_OK; the failure travels in the result as -1 of the row's kind, and the
// context name must appear in the log.
TEST_F(ControlCall, FaultInGuardedBodyAnswersTheRowsFailureValueAndLogsTheContext)
{
    fault::installThreadTranslator(); // as initialize does on the UI thread
    shelltest::ScratchDir dir;
    std::string log = dir.file("fault.log");
    ASSERT_TRUE(initLogFile(log));
    struct Case {
        com::DISPID id;
        const char* context;
        std::vector<Variant> args;
        com::Kind kind;
        double failure;
    };
    shelltest::Bstr path("/nonexistent/x.gpx");
    Variant text = path.arg();
    std::vector<Case> cases = {
        {8, "CTerrakitCtrl::m_removeTrack", {text}, com::Kind::I2, -1},
        {18, "CTerrakitCtrl::m_getGraphProgress", {}, com::Kind::I2, -1},
        {87, "CTerrakitCtrl::m_AddTrack", {text, Variant::fromI2(0), Variant::fromI2(0)}, com::Kind::I2, -1},
    };
    for (Case& c : cases) {
        injectFaultIn(c.context);
        com::ScopedVariant result;
        ASSERT_EQ(host.call(c.id, c.args, result.get()), com::S_OK) << c.context;
        ASSERT_EQ(result->kind, c.kind);
        EXPECT_EQ(result->i2, c.failure) << c.context;
    }
    // The log is closed before it is read back, after all the cases have run.
    closeLogFile();
    std::string text_ = shelltest::readFile(log);
    for (const Case& c : cases)
        EXPECT_NE(text_.find(c.context), std::string::npos) << c.context;
}
#endif

// A host whose message box throws: the exception stops at the dispatch boundary.
class ThrowingSite : public shelltest::RecordingSite {
public:
    int messageBox(const std::string&, const std::string&, unsigned) override
    {
        throw std::runtime_error("host box failed");
    }
};

TEST_F(ControlCall, NoExceptionCrossesIntoTheHost)
{
    // The path cannot be opened, which makes the control show a message box, and this site throws
    // from it. The host must see S_OK with -1 in the result, not the exception.
    ThrowingSite site;
    host.control->setClientSite(&site);
    shelltest::Bstr path("/nonexistent-folder/log.txt");
    com::ScopedVariant result;
    ASSERT_EQ(host.call(67, {path.arg()}, result.get()), com::S_OK);
    EXPECT_EQ(result->kind, com::Kind::I2);
    EXPECT_EQ(result->i2, -1);
    // The throwing site is a local and goes at the end of this test, before the fixture's host
    // does, so the control is pointed back at the host's own site.
    host.control->setClientSite(&host.site);
}

TEST_F(ControlCall, InitLogFileThatCannotOpenShowsTheBoxAndAnswersMinusOne)
{
    shelltest::Bstr path("/nonexistent-folder/log.txt");
    com::ScopedVariant result;
    ASSERT_EQ(host.call(67, {path.arg()}, result.get()), com::S_OK);
    EXPECT_EQ(result->i2, -1);
    ASSERT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(host.site.boxes[0].text, "Unable to open '/nonexistent-folder/log.txt' for writing\n");
}

} // namespace
