#pragma once
// Cutting a loaded file's full path into its parts.
#include <string>

namespace mapwright {

// `part` 0 answers the drive ("C:" or empty), 1 the folder with its last separator, 2 the name without
// its extension, 3 the extension with its dot. Another part number shows the error box (error
// 1) and gives an empty text.
std::string GetFilename(const std::string& path, int part);

} // namespace mapwright
