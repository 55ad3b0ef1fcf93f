// The per-file property windows are opened by their own room, which sets
// fileNotices.openProperties; until that room is part of the program the request is noted in
// the log and nothing opens.
#include <QtGlobal>

#include "app/files/files_pane.h"

namespace mapwright {

void FilesPaneForm::layerProperties(const std::string& path, bool forceFill, int32_t trackNum)
{
    if (fileNotices.openProperties) {
        fileNotices.openProperties(path, forceFill, trackNum);
        return;
    }
    qInfo("Mapwright: layerProperties(%s, %d, %d): the property window is not part of this build", path.c_str(),
        forceFill ? 1 : 0, static_cast<int>(trackNum));
}

} // namespace mapwright
