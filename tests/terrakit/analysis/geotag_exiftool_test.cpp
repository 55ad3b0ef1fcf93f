// The argument vector a photo's position is written with: the altitude is unsigned beside its
// reference, and an unknown altitude leaves both out. The reason ExifTool gives for a photo it
// did not write.
#include "terrakit/analysis/geotag_exiftool.h"

#include <gtest/gtest.h>

#include "terrakit/model/records.h"

namespace {

using terrakit::exiftoolPositionArguments;

TEST(ExiftoolArguments, TheAltitudeIsWrittenWithItsSideOfSeaLevelOrNotAtAll)
{
    struct Case {
        double elevation;
        std::vector<std::string> altitude;
    };
    // The sign moves into the reference: -28.5 is written as 28.500000 below sea level. Zero
    // counts as above. With kNoElevation neither argument appears, so no made-up height reaches
    // the photo.
    const std::vector<Case> cases{
        {505, {"-GPSAltitude=505.000000", "-GPSAltitudeRef=Above Sea Level"}},
        {-28.5, {"-GPSAltitude=28.500000", "-GPSAltitudeRef=Below Sea Level"}},
        {0, {"-GPSAltitude=0.000000", "-GPSAltitudeRef=Above Sea Level"}},
        {terrakit::kNoElevation, {}},
    };
    for (const Case& c : cases) {
        // The whole vector is compared, so order counts as well: the position and its references,
        // then the altitude pair if there is one, and the photo path last.
        std::vector<std::string> expected{
            "-m", "-GPSLatitude=31.500000", "-GPSLongitude=35.400000", "-GPSLatitudeRef=N", "-GPSLongitudeRef=E"};
        expected.insert(expected.end(), c.altitude.begin(), c.altitude.end());
        expected.push_back("/photos/dead-sea.jpg");
        EXPECT_EQ(exiftoolPositionArguments(31.5, 35.4, c.elevation, "/photos/dead-sea.jpg"), expected) << c.elevation;
    }
}

TEST(ExiftoolArguments, ARelativePhotoPathIsMadeAbsolute)
{
    // A name that begins with a dash would be taken for an option on the command line; as an
    // absolute path it begins with a slash.
    const std::vector<std::string> arguments = exiftoolPositionArguments(-33.9, -70.6, 600, "-x.jpg");
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments.back().front(), '/');
    // The southern and western signs must come out as S and W in the reference arguments.
    EXPECT_EQ(arguments[3], "-GPSLatitudeRef=S");
    EXPECT_EQ(arguments[4], "-GPSLongitudeRef=W");
}

TEST(ExiftoolArguments, TheReasonIsExiftoolsFirstErrorWithoutTheFileName)
{
    struct Case {
        const char* name;
        std::string errorText;
        std::string reason;
    };
    const std::string photo = "/photos/lake side.jpg";
    // The trailing file name is cut off when it is the photo asked about; another file's name
    // stays, since it tells the reader something new. Warnings are passed over, the line ending is
    // dropped with either style, and output without an error line gives an empty reason.
    const std::vector<Case> cases{
        {"one error", "Error: Corrupted JPEG image - /photos/lake side.jpg\n", "Corrupted JPEG image"},
        {"a warning before it, CR LF",
            "Warning: [minor] Bad MakerNotes - /photos/lake side.jpg\r\nError: Not a valid JPEG - /photos/lake "
            "side.jpg\r\n",
            "Not a valid JPEG"},
        {"another file named", "Error: File not found - /photos/other.jpg\n", "File not found - /photos/other.jpg"},
        {"no error line", "    0 image files updated\n", ""},
        {"nothing said", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terrakit::exiftoolErrorReason(c.errorText, photo), c.reason) << c.name;
}

} // namespace
