// The control's events by name: the numbers the control raises them under, one handler per
// event, and an event no window takes yet noted in the log once.
#include "app/shell/control_events.h"

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mapwright::ControlEvent;
using mapwright::ControlEvents;
using mapwright::EventArgs;

// Exercises the table that links the control's event numbers to handlers. Events are raised
// straight on a ControlEvents object, without a control, and reach a handler or, when none is
// connected, the log. The fixture routes Qt's messages into one static list, since a Qt message
// handler is a plain function with no object of its own to write to.
std::vector<std::string>& logged()
{
    static std::vector<std::string> lines;
    return lines;
}

void recordLine(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged().push_back(message.toStdString());
}

class ControlEventsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The list outlives each test, so it is emptied before the recorder goes in.
        logged().clear();
        previous = qInstallMessageHandler(recordLine);
    }
    // The handler is global to the process; putting the earlier one back keeps later tests from
    // logging into this list.
    void TearDown() override { qInstallMessageHandler(previous); }
    QtMessageHandler previous = nullptr;
};

TEST_F(ControlEventsTest, EventsCarryTheNumbersAndNamesTheControlRaisesThemUnder)
{
    const struct {
        ControlEvent event;
        com::DISPID id;
        const char* name;
    } rows[] = {
        {ControlEvent::updateStatusBar, 1, "updateStatusBar"},
        {ControlEvent::updateLayer, 3, "updateLayer"},
        {ControlEvent::floaterror, 7, "floaterror"},
        {ControlEvent::returnPicProps, 13, "returnPicProps"},
        {ControlEvent::requestWPDialog, 21, "requestWPDialog"},
        {ControlEvent::updateLayerP2, 24, "updateLayerP2"},
        {ControlEvent::reportCrash, 30, "reportCrash"},
        {ControlEvent::setMainWindowSize, 41, "setMainWindowSize"},
        {ControlEvent::returnRemoveableDrivePath, 43, "returnRemoveableDrivePath"},
        {ControlEvent::returnTracks, 49, "returnTracks"},
    };
    for (const auto& row : rows) {
        // The enumerator's value is itself the dispatch number, so renumbering one would send the
        // control's event to the wrong handler.
        EXPECT_EQ(static_cast<com::DISPID>(row.event), row.id) << row.name;
        EXPECT_STREQ(mapwright::ControlEventName(row.event), row.name);
    }
}

TEST_F(ControlEventsTest, AnEventReachesItsOneHandlerWithItsArguments)
{
    ControlEvents events;
    std::vector<std::string> seen;
    events.on(ControlEvent::updateZoom, [&](const EventArgs& a) { seen.push_back("first " + a.text(0)); });
    EXPECT_THROW(
        events.on(ControlEvent::updateZoom, [&](const EventArgs&) { seen.push_back("second"); }), std::logic_error)
        << "a second connection is an error";
    // Unlike on, replace accepts an event that already has a handler, and the earlier one no
    // longer runs.
    events.replace(
        ControlEvent::updateZoom, [&](const EventArgs& a) { seen.push_back("zoom " + std::to_string(a.i4(0))); });
    // The argument is a double but is read through i4, so the text is "12" and not "12.000000".
    com::Variant args[] = {com::Variant::fromR8(12)};
    events.raise(ControlEvent::updateZoom, args, 1);
    EXPECT_EQ(seen, std::vector<std::string>{"zoom 12"}) << "a handler put in place replaces the earlier one";
    EXPECT_TRUE(events.handled(ControlEvent::updateZoom));
    EXPECT_FALSE(events.handled(ControlEvent::returnLap));
    EXPECT_TRUE(logged().empty());
}

TEST_F(ControlEventsTest, AnEventNoWindowTakesIsNotedOnceAndMissingArgumentsReadEmpty)
{
    ControlEvents events;
    // Three raises of two different events give two lines: the note is kept per event, so the
    // second returnLap adds nothing.
    events.raise(ControlEvent::returnLap, nullptr, 0);
    events.raise(ControlEvent::returnLap, nullptr, 0);
    events.raise(ControlEvent::returnGOVSS, nullptr, 0);
    // Stops the test on a wrong count, because the lines below index the list directly.
    ASSERT_EQ(logged().size(), 2u);
    EXPECT_NE(logged()[0].find("returnLap"), std::string::npos);
    EXPECT_NE(logged()[1].find("returnGOVSS"), std::string::npos);

    // With no arguments at all, index 3 is past the end and reads as empty text or 0.
    const EventArgs none;
    EXPECT_EQ(none.text(3), "");
    EXPECT_EQ(none.number(3), 0);
}

} // namespace
