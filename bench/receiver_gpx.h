/*
 * Generates a large GPX track on disk for benchmarks that read it by path. The constructor makes
 * the folder, sets the path and then writes the points, and the stream is closed before it
 * returns. The object has to outlive its readers, because the destructor deletes the folder with
 * the file. The track's values are computed from the point's index, so repeated runs get the same
 * content.
 */
#pragma once
// A ride of 1,000,000 points as a receiver records it (about 330 MB): one element a line,
// indented by two spaces a level, each point with elevation, time and heart rate and cadence
// extensions. Written into a temporary folder of its own, removed with the object.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/port/numbers.h"

#include "terrakit/formats/xml_time.h"

#include "bench/smoke.h"

namespace benchsupport {

class ReceiverFile {
public:
    // A smoke run shrinks this to 1,000, so a check of the points read must compare with this
    // constant.
    static inline const int kPoints = sized(1'000'000);

    ReceiverFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "gpx-bench-XXXXXX").string();
        // mkdtemp fills in the X characters inside pattern itself, so the condition has to run
        // before pattern is copied.
        folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
        path_ = folder_ + "/receiver.gpx";
        write();
    }
    ~ReceiverFile()
    {
        // With an error code remove_all reports failure instead of throwing out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ReceiverFile(const ReceiverFile&) = delete;
    ReceiverFile& operator=(const ReceiverFile&) = delete;
    const std::string& path() const { return path_; }

private:
    void write()
    {
        std::ofstream out(path_, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<gpx creator=\"gpx_bench\" version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
               "  xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
               "  <metadata>\n    <time>2021-09-12T05:43:10Z</time>\n  </metadata>\n"
               "  <trk>\n    <name>Morning Ride</name>\n    <type>cycling</type>\n    <trkseg>\n";
        std::string chunk;
        const int64_t start = 1631425390;
        for (int i = 0; i < kPoints; ++i) {
            // Latitude falls back every 20,000 points; the small second term shifts each pass, so
            // point 20,000 lies at 47.006, not 47.
            const double lat = 47.0 + 0.00001 * (i % 20000) + 0.0000003 * i;
            const double lon = 8.0 + 0.00002 * ((i / 20000) % 2 == 0 ? i % 20000 : 20000 - i % 20000);
            // A triangle wave: 425 at point 250, 450 at point 500, 425 again at point 750.
            const double ele = 400 + 50 * ((i / 500) % 2 == 0 ? (i % 500) / 500.0 : 1 - (i % 500) / 500.0);
            chunk += port::cformat("      <trkpt lat=\"%.7f\" lon=\"%.7f\">\n"
                                   "        <ele>%.1f</ele>\n"
                                   "        <time>%s</time>\n"
                                   "        <extensions>\n"
                                   "          <gpxtpx:TrackPointExtension>\n"
                                   "            <gpxtpx:hr>%d</gpxtpx:hr>\n"
                                   "            <gpxtpx:cad>%d</gpxtpx:cad>\n"
                                   "          </gpxtpx:TrackPointExtension>\n"
                                   "        </extensions>\n"
                                   "      </trkpt>\n",
                lat, lon, ele, terrakit::formatIsoTime(start + i).c_str(), 100 + i % 80, 70 + i % 30);
            // Text is gathered to about 1 MiB a write; what remains after the loop goes out with
            // the closing tags.
            if (chunk.size() > (1 << 20)) {
                out << chunk;
                chunk.clear();
            }
        }
        out << chunk << "    </trkseg>\n  </trk>\n</gpx>\n";
    }

    std::string folder_;
    std::string path_;
};

} // namespace benchsupport
