/*
 * Judges a path by its ending alone, through a search of the format rows.
 */
#include "platform/port/file_formats.h"

#include "platform/port/paths.h"

namespace port {

const FileFormatRow* FileFormatOf(std::string_view path)
{
    for (const FileFormatRow& row : kFileFormats)
        if (endsWithNoCase(path, row.extension))
            return &row;
    return nullptr;
}

bool isSpotBoardTarget(std::string_view path)
{
    return endsWithNoCase(path, "spot-board.gpx") || endsWithNoCase(path, "spot-board");
}

bool isExportOnlyTarget(std::string_view path)
{
    const FileFormatRow* format = FileFormatOf(path);
    // "spot-board.gpx" finds the .gpx row, which is no export, so the second test must catch it.
    return (format && format->can(kSavesAsExport)) || isSpotBoardTarget(path);
}

} // namespace port
