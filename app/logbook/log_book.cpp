// The log book's window and file are not part of this build yet: a request to log the file
// loaded last is noted in the log and adds nothing.
#include "app/logbook/log_book.h"

#include <QtGlobal>

#include "app/main/frmMain.h"
#include "app/main/main_rooms.h"

namespace mapwright {
namespace {

const RoomConnection kLogBookRoom{[](frmMainForm& main) { main.fileNotices.addLastToLogBook = addLastLayerToLog; }};

} // namespace

void addLastLayerToLog() { qInfo("Mapwright: addLastLayerToLog: the log book is not part of this build"); }

} // namespace mapwright
