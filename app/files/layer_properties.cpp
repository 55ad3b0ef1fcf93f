// The per-file window lives in a room above the files pane, which the window above reaches;
// every caller of the pane asks through here.
#include "app/files/files_pane.h"

namespace mapwright {

void FilesPaneForm::layerProperties(const std::string& path, bool forceFill, int32_t trackNum)
{
    openFileProperties(path, forceFill, trackNum);
}

} // namespace mapwright
