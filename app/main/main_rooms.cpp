#include "app/main/main_rooms.h"

#include <vector>

#include "app/main/frmMain.h"

namespace mapwright {
namespace {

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

void frmMainForm::fileSummaryArrived(const std::string& path)
{
    if (handOffs_.fileSummaryArrived.isSet())
        handOffs_.fileSummaryArrived(path);
}

void frmMainForm::fileRenamed(const std::string& oldPath, const std::string& newPath)
{
    if (handOffs_.fileRenamed.isSet())
        handOffs_.fileRenamed(oldPath, newPath);
}

void frmMainForm::addLastToLogBook()
{
    if (handOffs_.addLastToLogBook.isSet())
        handOffs_.addLastToLogBook();
}

void frmMainForm::openFileProperties(const std::string& path, bool forceFill, int32_t trackNum)
{
    if (handOffs_.openFileProperties.isSet())
        handOffs_.openFileProperties(path, forceFill, trackNum);
}

} // namespace mapwright
