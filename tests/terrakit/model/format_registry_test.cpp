#include "terrakit/model/format_registry.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "platform/port/file_formats.h"

namespace {

using namespace terrakit;

// The engine reaches a format only through its row, so a row without the functions its
// capabilities need fails the user ("Error writing", a file that does not open), and a registered
// format without a row is never reached.
TEST(FormatRegistry, EveryFormatRowHasTheFunctionsItsCapabilitiesNeedAndEveryFormatHasARow)
{
    for (const port::FileFormatRow& row : port::kFileFormats) {
        SCOPED_TRACE(row.extension);
        // A KMZ archive's document is read by the KML reader.
        const bool archive = std::string_view(row.extension) == ".kmz";
        const FormatFunctions reader = formatFor(archive ? ".kml" : row.extension);
        const bool opens = archive ? reader.readBuffer != nullptr : (reader.read || reader.readBuffer || reader.act);
        EXPECT_EQ(opens, row.can(port::kOpens));
        EXPECT_EQ(
            formatFor(row.extension).write != nullptr, row.can(port::kSavesAsOwnFile) || row.can(port::kSavesAsExport));
        EXPECT_FALSE(row.can(port::kSavesAsOwnFile) && row.can(port::kSavesAsExport)) << "one or the other";
    }
    for (const std::string& extension : registeredExtensions())
        EXPECT_NE(port::CapabilitiesOfExtension(extension), 0u) << extension << " has no row";
}

} // namespace
