/*
 * Checks that a snapshot of a job slot is independent: a second request replaces the slot's
 * content and sets the event again.
 */
#include "terrakit/control/job_requests.h"

#include <gtest/gtest.h>

using namespace terrakit;

TEST(JobSlot, TheWorkersCopyIsNotChangedByALaterRequest)
{
    JobSlot<SpotJob> slot;
    win::Event jobEvent(true);
    slot.request(SpotJob{"event-a", kSpotFetchEventList}, jobEvent);
    EXPECT_TRUE(jobEvent.isSet());
    // Without this reset the later isSet check would pass on the first request alone.
    jobEvent.reset();
    SpotJob running = slot.snapshot();
    slot.request(SpotJob{"event-b", kSpotLoadEvent}, jobEvent);
    EXPECT_EQ(running.spotPrefix, "event-a");
    EXPECT_EQ(running.spotJobKind, kSpotFetchEventList);
    EXPECT_TRUE(jobEvent.isSet()); // the new request runs after the current one
    EXPECT_EQ(slot.snapshot().spotPrefix, "event-b");
}
