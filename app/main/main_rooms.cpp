/*
 * Collects connector functions during static initialisation and later runs them against the main
 * window; the frmMainForm methods here pass file events on to handOffs_.
 */
#include "app/main/main_rooms.h"

#include <vector>

#include "app/main/frmMain.h"

namespace mapwright {
namespace {

// A function-local static is built on first use, so a RoomConnection in another source file can
// register whatever the initialisation order.
std::vector<RoomConnector>& roomConnectors()
{
    static std::vector<RoomConnector> connectors;
    return connectors;
}

} // namespace

RoomConnection::RoomConnection(RoomConnector connect) { roomConnectors().push_back(connect); }

void ConnectRooms(frmMainForm& main)
{
    for (RoomConnector connect : roomConnectors())
        connect(main);
}

void frmMainForm::fileSummaryArrived(const std::string& path) { handOffs_.fileSummaryArrived(path); }

void frmMainForm::fileRenamed(const std::string& oldPath, const std::string& newPath)
{
    handOffs_.fileRenamed(oldPath, newPath);
}

void frmMainForm::fileFiguresArrived() { handOffs_.fileFiguresArrived(); }

void frmMainForm::openFileProperties(const std::string& path, bool forceFill, int32_t trackNum)
{
    handOffs_.openFileProperties(path, forceFill, trackNum);
}

} // namespace mapwright
