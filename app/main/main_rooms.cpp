#include "app/main/main_rooms.h"

#include <vector>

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

} // namespace mapwright
