// Reading USGS ASCII elevation model files. A record is up to 1024 characters; files come with
// and without line feeds between records, and with Fortran 'D' exponents in their reals.
#include "terrakit/terrain/dem_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port/numbers.h"

#include "terrakit/core/log.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {

// A profile's first record holds 146 samples from column 145, each further record 170 from column
// 1. At six characters a sample both end at column 1020 (144 + 146 * 6 and 170 * 6).
constexpr size_t kDemRecordChars = 1024;
constexpr int kFirstProfileSamples = 146;
constexpr int kSamplesPerRecord = 170;
constexpr int kSampleChars = 6;
constexpr int kFirstSampleColumn = 145;
constexpr double kArcSecondsPerDegree = 3600.0;
constexpr double kMetresPerFoot = 0.3048;
constexpr int32_t kNad27Datum = 1;
constexpr int kMargin = kDemMargin;

// The records of one file, read whole into memory.
class DemRecordReader {
public:
    explicit DemRecordReader(std::string_view text) : text_(text) { }
    size_t position() const { return at_; }
    // load returns with this to a position() it noted earlier. It has to be the start of a record,
    // as next() cuts from wherever the cursor stands.
    void seek(size_t position) { at_ = position; }
    // A 0xFF byte ends the data just as the end of the text does. next() stops in front of it and
    // does not move on, so further calls return empty records.
    bool atEnd() const { return at_ >= text_.size() || static_cast<uint8_t>(text_[at_]) == 0xFF; }

    // The next record: up to 1024 characters, a line feed or the end; a line feed right after a
    // full record belongs to it.
    std::string_view next()
    {
        const size_t start = at_;
        const size_t limit = std::min(text_.size(), start + kDemRecordChars);
        size_t end = limit;
        if (const void* lf = std::memchr(text_.data() + start, '\n', limit - start))
            end = static_cast<size_t>(static_cast<const char*>(lf) - text_.data());
        if (const void* eof = std::memchr(text_.data() + start, 0xFF, end - start))
            end = static_cast<size_t>(static_cast<const char*>(eof) - text_.data());
        std::string_view record(text_.data() + start, end - start);
        at_ = end;
        // A full record leaves the cursor on its 1025th character, so a line feed there is taken
        // here too. Left in place it would read as an empty record and put the following records
        // one out.
        if (at_ < text_.size() && text_[at_] == '\n') {
            ++at_;
        } else if (record.size() == kDemRecordChars) {
            if (at_ + 1 < text_.size() && text_[at_] == '\r' && text_[at_ + 1] == '\n')
                at_ += 2;
        }
        if (!record.empty() && record.back() == '\r' && record.size() < kDemRecordChars)
            record.remove_suffix(1);
        return record;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// Columns first..last (counted from 1) of a record; what lies beyond its end is blank.
std::string_view demField(std::string_view record, size_t first, size_t last)
{
    // A short record is no error: a field starting past its end is empty, and substr cuts one that
    // runs over it.
    if (first - 1 >= record.size())
        return {};
    return record.substr(first - 1, last - first + 1);
}

double demReal(std::string_view record, size_t first, size_t last)
{
    std::string text(demField(record, first, last));
    // A Fortran real such as 1.5D+03 becomes 1.5E+03 before it is parsed.
    std::replace(text.begin(), text.end(), 'D', 'E');
    return port::catof(text);
}

// atol's reading of a field, kept within 32 bits.
int32_t demInteger(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || field[i] == '\r' || field[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+'))
        negative = field[i++] == '-';
    int64_t value = 0;
    // The cap is applied after each digit, so value * 10 stays far inside 64 bits however long the
    // field is. Reading stops at the first character that is not a digit; a blank field gives 0.
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (field[i] - '0'), std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t demInteger(std::string_view record, size_t first, size_t last)
{
    return demInteger(demField(record, first, last));
}

// The file's bytes, mapped rather than copied: a large model is read once, straight from the
// page cache.
class MappedDemFile {
public:
    explicit MappedDemFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st { };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            opened_ = true;
            size_ = static_cast<size_t>(st.st_size);
            // mmap refuses a length of zero, so an empty file counts as opened with an empty text,
            // and readHeader then rejects it for having no columns. The mapping stays valid after
            // the descriptor is closed.
            if (size_ > 0) {
                void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
                if (at == MAP_FAILED)
                    opened_ = false;
                else
                    data_ = at;
            }
        }
        ::close(fd);
    }
    ~MappedDemFile()
    {
        if (data_)
            ::munmap(data_, size_);
    }
    // A copy would unmap the same pages a second time.
    MappedDemFile(const MappedDemFile&) = delete;
    MappedDemFile& operator=(const MappedDemFile&) = delete;
    bool opened() const { return opened_; }
    // The view is valid only while this object lives, which is why readHeader copies the texts it
    // keeps into strings.
    std::string_view text() const
    {
        return data_ ? std::string_view(static_cast<const char*>(data_), size_) : std::string_view();
    }

private:
    bool opened_ = false;
    void* data_ = nullptr;
    size_t size_ = 0;
};

// std::isfinite is overloaded and cannot be passed to std::all_of by name; this single function
// can.
bool finite(double v) { return std::isfinite(v); }

// A profile that the file ends before keeps count 0, and load passes over it.
struct DemProfile {
    double x = 0, y = 0;
    int32_t count = 0;
    size_t record = 0; // where its first record starts
};

// Records a profile of count samples takes after its first.
int32_t furtherRecords(int32_t count)
{
    // Rounds up to whole records: 316 samples need one more (146 + 170), 317 need two, 1201 need
    // seven.
    return count <= kFirstProfileSamples ? 0
                                         : (count - kFirstProfileSamples + kSamplesPerRecord - 1) / kSamplesPerRecord;
}

} // namespace

// Fills the header fields from the first record, for open and load alike. The fields are
// overwritten before they are checked, so after false they hold what the file said.
bool dem::readHeader(std::string_view text)
{
    DemRecordReader reader(text);
    const std::string_view a = reader.next();
    title = std::string(demField(a, 1, 40));
    freeText = std::string(demField(a, 41, 80));
    seLongitude = demReal(a, 110, 122);
    seLatitude = demReal(a, 123, 135);
    processCode = demInteger(a, 136, 136);
    sectionalIndicator = std::string(demField(a, 138, 140));
    originCode = std::string(demField(a, 141, 144));
    demLevel = demInteger(a, 145, 150);
    elevationPattern = demInteger(a, 151, 156);
    referenceSystem = demInteger(a, 157, 162);
    zone = demInteger(a, 163, 168);
    groundUnits = demInteger(a, 529, 534);
    elevationUnits = demInteger(a, 535, 540);
    polygonSides = demInteger(a, 541, 546);
    for (size_t i = 0; i < corners.size(); ++i)
        corners[i] = demReal(a, 547 + 24 * i, 570 + 24 * i);
    minElevation = demReal(a, 739, 762);
    maxElevation = demReal(a, 763, 786);
    angle = demReal(a, 787, 810);
    accuracy = demInteger(a, 811, 816);
    resolutionX = demReal(a, 817, 828);
    resolutionY = demReal(a, 829, 840);
    resolutionZ = demReal(a, 841, 852);
    rows = demInteger(a, 853, 858);
    columns = demInteger(a, 859, 864);
    horizontalDatum = demInteger(a, 891, 892);

    // Turns a raw sample into metres: with elevations in feet and a resolutionZ of 1 the factor is
    // 0.3048.
    elevationScale = static_cast<float>((elevationUnits == 1 ? kMetresPerFoot : 1.0) * resolutionZ);
    // A missing or zero datum is taken as NAD-27, so such a file is shifted like one that names
    // it.
    if (horizontalDatum == 0)
        horizontalDatum = 1;

    // The bounds on columns and rows keep load's allocations in range, and the comparisons with 0
    // also reject NaN resolutions. The zone matters only for UTM files; geographic ones may leave
    // it blank.
    bool usable = (referenceSystem == 0 || referenceSystem == 1) && resolutionX > 0 && resolutionY > 0 &&
        resolutionZ > 0 && finite(resolutionX) && finite(resolutionY) && finite(resolutionZ) && columns > 0 &&
        columns <= kMaxDemProfiles && rows >= 0 && rows <= kMaxDemRows &&
        std::all_of(corners.begin(), corners.end(), finite) && (referenceSystem == 0 || (zone >= 1 && zone <= 60));
    if (!usable) {
        logPrintf("dem::open: '%s' has an unusable header\n", path.c_str());
        return false;
    }
    // The shift depends on the datum, reference system and zone set above. The corners are parsed
    // afresh on each call, so a load after an open does not shift them twice.
    for (size_t i = 0; i < corners.size(); i += 2)
        shiftToWgs84(corners[i], corners[i + 1]);
    return true;
}

// Moves one position in place, in the file's own ground units; files on another datum are left as
// they are.
void dem::shiftToWgs84(double& x, double& y) const
{
    if (horizontalDatum != kNad27Datum)
        return;
    if (referenceSystem == 1) {
        nad27UtmToWgs84(zone, x, y);
        return;
    }
    // The geographic conversion works in degrees while the file counts arc-seconds, so -432000
    // goes in as -120 and the result is scaled back.
    double lon = x / kArcSecondsPerDegree, lat = y / kArcSecondsPerDegree;
    nad27ToWgs84(lon, lat);
    x = lon * kArcSecondsPerDegree;
    y = lat * kArcSecondsPerDegree;
}

bool dem::open()
{
    const MappedDemFile file(path);
    if (!file.opened()) {
        std::fprintf(stderr, "dem::open: Unable to open '%s'\n", path.c_str());
        return false;
    }
    return readHeader(file.text());
}

void dem::unload()
{
    // clear alone keeps the vector's memory; shrinking it asks for that to be given back. loaded()
    // is false from here on.
    grid.clear();
    grid.shrink_to_fit();
}

// Reads the file in two passes over one mapping: the first collects each profile's start and
// sample count to size the grid, the second goes back and places the samples. The grid's row 0 is
// its northern edge.
bool dem::load()
{
    const MappedDemFile file(path);
    if (!file.opened()) {
        logPrintf("unable to open dem: %s\n", path.c_str());
        return false;
    }
    if (!readHeader(file.text()))
        return false;
    DemRecordReader reader(file.text());
    // Steps over the header record, which readHeader has parsed with a reader of its own.
    reader.next();

    // First the profiles' own fields, to size the grid; their samples are read into it after.
    std::vector<DemProfile> profiles(static_cast<size_t>(columns));
    for (DemProfile& profile : profiles) {
        if (reader.atEnd())
            break;
        profile.record = reader.position();
        const std::string_view record = reader.next();
        profile.count = demInteger(record, 13, 18);
        profile.x = demReal(record, 25, 48);
        profile.y = demReal(record, 49, 72);
        if (profile.count < 0 || profile.count > kMaxDemRows || !finite(profile.x) || !finite(profile.y)) {
            logPrintf("dem::load: '%s' has an unusable profile\n", path.c_str());
            return false;
        }
        // The samples are skipped by record count alone, so this must agree with how the second
        // pass below moves from record to record.
        for (int32_t skip = furtherRecords(profile.count); skip > 0; --skip)
            reader.next();
    }

    double minY = 0, maxY = 0;
    bool any = false;
    for (const DemProfile& p : profiles) {
        if (p.count <= 0)
            continue;
        // Samples run northwards from p.y, so the last of count samples lies count - 1 steps above
        // the first.
        const double last = p.y + resolutionY * (p.count - 1);
        minY = any ? std::min(minY, p.y) : p.y;
        maxY = any ? std::max(maxY, last) : last;
        any = true;
    }
    if (!any)
        return false;
    // Profiles may start at different heights, so the rows cover the lowest first sample to the
    // highest last one. From 0 to 3600 in steps of 3 that is 1201 rows.
    const double span = std::trunc((maxY - minY) / resolutionY + 1);
    // Checked as doubles, because casting an oversized value to int32_t would be undefined; the
    // negated test also catches NaN.
    if (!(span >= 1 && span <= kMaxDemRows) ||
        (span + 2 * kMargin) * (columns + 2 * kMargin) > static_cast<double>(kMaxDemCells)) {
        logPrintf("dem::load: '%s' has profiles spread over too many rows\n", path.c_str());
        return false;
    }
    const auto sampleRows = static_cast<int32_t>(span);
    gridRows = sampleRows + 2 * kMargin;
    gridColumns = columns + 2 * kMargin;
    std::vector<float> cells(static_cast<size_t>(gridRows) * static_cast<size_t>(gridColumns), kNoElevationData);

    for (size_t k = 0; k < profiles.size(); ++k) {
        const DemProfile& p = profiles[k];
        if (p.count <= 0)
            continue;
        const auto idx = static_cast<int64_t>(std::trunc((p.y - minY) / resolutionY));
        const int64_t col = static_cast<int64_t>(k) + kMargin;
        // The lowest sample row is sampleRows + 1, as the margin takes rows 0 and 1; the + 1 is
        // kMargin - 1. With 1201 rows a full profile runs from row 1202 up to row 2 of 1205. The
        // column follows the profile's order in the file, not its x.
        const int64_t firstRow = sampleRows - idx + 1, lastRow = firstRow - (p.count - 1);
        // The cell writes below have no bounds check of their own and rely on this one.
        if (firstRow >= gridRows || lastRow < 0 || col >= gridColumns) {
            logPrintf("dem::load: '%s' has a sample outside its grid\n", path.c_str());
            gridRows = gridColumns = 0;
            return false;
        }
        reader.seek(p.record);
        std::string_view record = reader.next();
        size_t column = kFirstSampleColumn;
        int inRecord = kFirstProfileSamples;
        for (int32_t l = 0; l < p.count; ++l) {
            // The next record is read only when a sample is still due, so a profile of exactly 146
            // samples never touches the record after it.
            if (inRecord == 0) {
                record = reader.next();
                column = 1;
                inRecord = kSamplesPerRecord;
            }
            // Scaled heights are cut towards zero: 1000 feet is 304.8 m and is stored as 304.
            const int32_t raw = demInteger(demField(record, column, column + kSampleChars - 1));
            column += kSampleChars;
            --inRecord;
            // A void stays a void whatever the unit: scaled it would pass for a height.
            cells[static_cast<size_t>(firstRow - l) * static_cast<size_t>(gridColumns) + static_cast<size_t>(col)] =
                raw <= static_cast<int32_t>(kNoElevationData) ? kNoElevationData
                                                              : std::trunc(static_cast<float>(raw) * elevationScale);
        }
    }
    // Only this one corner is shifted, and the whole grid moves with it. The margin is added
    // afterwards, so that cellX(2) and cellY(2) give the first profile's x and the highest
    // sample's y.
    originX = profiles.front().x;
    top = maxY;
    shiftToWgs84(originX, top);
    originX -= kMargin * resolutionX;
    top += kMargin * resolutionY;
    // grid is replaced only once every profile has been read, so a load that fails earlier leaves
    // it untouched.
    grid = std::move(cells);
    return true;
}

} // namespace terrakit
