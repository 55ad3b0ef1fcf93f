// The log book's window and file are not part of this build yet: a request to log the file
// loaded last is noted in the log and adds nothing.
#include "app/logbook/log_book.h"

#include <QtGlobal>

namespace mapwright {

void addLastLayerToLog() { qInfo("Mapwright: addLastLayerToLog: the log book is not part of this build"); }

} // namespace mapwright
