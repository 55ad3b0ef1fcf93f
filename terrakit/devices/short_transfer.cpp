/*
 * Puts the count of a download that was cut short into the log and a warning box. The overloads
 * differ in whether a total is known: "12 of 40 waypoints arrived" against "12 waypoints arrived".
 * Neither returns the user's answer.
 */
#include "terrakit/devices/short_transfer.h"

#include "platform/port/numbers.h"

#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"

namespace terrakit {

void reportShortTransfer(int arrived, int announced, const char* what)
{
    logPrintf("Transfer ended early: %d of %d %s arrived\n", arrived, announced, what);
    hostMessageBox(port::cformat("The GPS transfer ended early: %d of %d %s arrived.", arrived, announced, what),
        MB_OK | MB_ICONWARNING);
}

void reportShortTransfer(int arrived, const char* what)
{
    logPrintf("Transfer ended early: %d %s arrived\n", arrived, what);
    hostMessageBox(
        port::cformat("The GPS transfer ended early: %d %s arrived.", arrived, what), MB_OK | MB_ICONWARNING);
}

} // namespace terrakit
