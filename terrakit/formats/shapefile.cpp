#include "terrakit/formats/shapefile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <shapefil.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/port/numbers.h"
#include "platform/port/paths.h"
#include "platform/port/pending_renames.h"
#include "platform/port/safe_file.h"
#include "platform/port/save_copies.h"
#include "platform/port/text_encoding.h"

#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr const char* kShapeReaderName = "readTrack_SHP";
constexpr const char* kShapeWriterName = "writeTrack_SHP";
constexpr double kShapeDegreeLimit = 360;
constexpr int kShapeIdWidth = 8;
constexpr int kShapeTextWidth = 255;
constexpr int kShapeViewStartZone = 12;

std::atomic<ShapeMapZone> installedShapeMapZone{nullptr};

int shapeMapZone()
{
    const ShapeMapZone zone = installedShapeMapZone.load();
    return zone ? zone() : kShapeViewStartZone;
}

struct ShapeHandleClose {
    void operator()(SHPInfo* h) const { SHPClose(h); }
};
struct DbfHandleClose {
    void operator()(DBFInfo* h) const { DBFClose(h); }
};
struct ShapeObjectFree {
    void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};
using OwnedShapeFile = std::unique_ptr<SHPInfo, ShapeHandleClose>;
using OwnedDbf = std::unique_ptr<DBFInfo, DbfHandleClose>;
using OwnedShape = std::unique_ptr<SHPObject, ShapeObjectFree>;

// The system's reason for the first failed open, write, flush or close of shapelib's files on
// this thread since the last forgetShapeFileFailure; 0 when none failed. shapelib itself checks
// few of these and names no reason.
thread_local int shapeFileFailure = 0;

void forgetShapeFileFailure() { shapeFileFailure = 0; }

void noteShapeFileFailure(int err)
{
    if (shapeFileFailure == 0)
        shapeFileFailure = err != 0 ? err : EIO;
}

FILE* shapeStream(SAFile file) { return reinterpret_cast<FILE*>(file); }

// A file that cannot be made is a failure; one looked for under another letter case is not.
SAFile openShapeFile(const char* name, const char* access)
{
    FILE* file = std::fopen(name, access);
    if (!file && access[0] == 'w')
        noteShapeFileFailure(errno);
    return reinterpret_cast<SAFile>(file);
}

SAOffset writeShapeFile(void* bytes, SAOffset size, SAOffset count, SAFile file)
{
    if (!port::SafeFileWriter::injectedWriteAllowed(size * count)) {
        noteShapeFileFailure(errno);
        return 0;
    }
    const size_t written = std::fwrite(bytes, size, count, shapeStream(file));
    if (written < count)
        noteShapeFileFailure(errno);
    return written;
}

int flushShapeFile(SAFile file)
{
    const int result = std::fflush(shapeStream(file));
    if (result != 0)
        noteShapeFileFailure(errno);
    return result;
}

// A file written is on the disk before the set is moved over the target's: a full disk shows
// here, at the latest, where shapelib looks at no result.
int closeShapeFile(SAFile file)
{
    FILE* stream = shapeStream(file);
    bool good = std::fflush(stream) == 0;
    if (!good)
        noteShapeFileFailure(errno);
    const bool written = (::fcntl(::fileno(stream), F_GETFL) & O_ACCMODE) != O_RDONLY;
    if (good && written && ::fsync(::fileno(stream)) != 0 && errno != EINVAL) {
        noteShapeFileFailure(errno);
        good = false;
    }
    if (std::fclose(stream) != 0) {
        noteShapeFileFailure(errno);
        good = false;
    }
    return good ? 0 : EOF;
}

// shapelib's file access over the C library's streams, every failure noted with its reason; its
// complaints sent to the log instead of standard error, and numbers read without the locale.
SAHooks* shapeHooks()
{
    static SAHooks hooks = [] {
        SAHooks h{};
        SASetupDefaultHooks(&h);
        h.FOpen = openShapeFile;
        h.FRead = [](void* bytes, SAOffset size, SAOffset count, SAFile file) -> SAOffset {
            return std::fread(bytes, size, count, shapeStream(file));
        };
        h.FWrite = writeShapeFile;
        h.FSeek = [](SAFile file, SAOffset offset, int whence) -> SAOffset {
            return static_cast<SAOffset>(std::fseek(shapeStream(file), static_cast<long>(offset), whence));
        };
        h.FTell = [](SAFile file) -> SAOffset { return static_cast<SAOffset>(std::ftell(shapeStream(file))); };
        h.FFlush = flushShapeFile;
        h.FClose = closeShapeFile;
        h.Error = [](const char* message) { logPrintf("shapelib: %s\n", message); };
        h.Atof = [](const char* text) { return port::cstrtod(text); };
        return h;
    }();
    return &hooks;
}

bool isPointShapeType(int type)
{
    return type == SHPT_POINT || type == SHPT_MULTIPOINT || type == SHPT_POINTZ || type == SHPT_MULTIPOINTZ;
}

// shapelib opens its files with fopen, which waits for ever on a named pipe: every member of
// the set that exists must be a regular file.
bool shapeMembersAreRegular(const std::string& path)
{
    const std::string base = path.size() > 4 ? path.substr(0, path.size() - 4) : path;
    for (const char* extension : {".shp", ".SHP", ".shx", ".SHX", ".dbf", ".DBF"}) {
        struct stat info { };
        if (::stat((base + extension).c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return false;
    }
    return true;
}

// A text of the attribute table; bytes that are not UTF-8 are taken as windows-1252, the usual
// code page of tables written without one.
std::string shapeText(DBFHandle dbf, int record, int field)
{
    if (field < 0)
        return {};
    const char* text = DBFReadStringAttribute(dbf, record, field);
    return text ? port::repairUtf8(text) : std::string{};
}

int shapeFirstTextField(DBFHandle dbf)
{
    const int count = DBFGetFieldCount(dbf);
    for (int i = 0; i < count; ++i)
        if (DBFGetFieldInfo(dbf, i, nullptr, nullptr, nullptr) == FTString)
            return i;
    return -1;
}

int shapeWaypointNameField(DBFHandle dbf)
{
    for (const char* name : {"name", "desc", "description"}) {
        const int field = DBFGetFieldIndex(dbf, name);
        if (field >= 0)
            return field;
    }
    return shapeFirstTextField(dbf);
}

void readShapeWaypoint(
    const SHPObject& shape, int record, DBFHandle dbf, int nameField, bool utm, int zone, Waypoint& w)
{
    initWaypoint(w);
    shapeVertexToPoint(0, shape, w.position, utm, zone);
    const auto field = [&](const char* name) { return shapeText(dbf, record, DBFGetFieldIndex(dbf, name)); };
    w.name = shapeText(dbf, record, nameField);
    w.desc = field("desc");
    w.cmt = field("cmt");
    if (DBFGetFieldIndex(dbf, "NOTES") >= 0)
        w.cmt = field("NOTES");
    w.url = field("url");
    w.urlname = field("urlname");
    w.symbol = field("sym");
}

// The attribute fields a track takes, in an order where later ones overwrite earlier ones.
void readShapeTrackFields(int record, DBFHandle dbf, Track& t)
{
    const auto present = [&](const char* name) { return DBFGetFieldIndex(dbf, name) >= 0; };
    const auto field = [&](const char* name) { return shapeText(dbf, record, DBFGetFieldIndex(dbf, name)); };
    const auto setIfPresent = [&](const char* name, std::string& target) {
        if (present(name))
            target = field(name);
    };
    setIfPresent("Land_Owner", t.cmt);
    setIfPresent("Owner_Type", t.urlname);
    const std::string designate = field("Designate");
    t.desc = designate.empty() ? t.cmt : designate;
    const std::string designationName = field("Desig_Name");
    if (!designationName.empty())
        t.desc += "--" + designationName;
    setIfPresent("url", t.url);
    setIfPresent("desc", t.desc);
    setIfPresent("Type", t.cmt);
    setIfPresent("Name", t.name);
    setIfPresent("StudyArea", t.name);
    setIfPresent("Parking", t.cmt);
    setIfPresent("Area", t.name);
}

// The vertex range [first, end) of a part; empty for part starts out of order or out of range.
void shapePartRange(const SHPObject& shape, int part, int& first, int& end)
{
    first = shape.panPartStart[part];
    end = part + 1 < shape.nParts ? shape.panPartStart[part + 1] : shape.nVertices;
    if (first < 0 || end > shape.nVertices || first > end)
        first = end = 0;
}

OwnedShape readShapeObject(SHPHandle shp, int index) { return OwnedShape(SHPReadObject(shp, index)); }

int fillShapeLayer(const std::string& path, SHPHandle shp, Layer& layer)
{
    int entities = 0, type = 0;
    double low[4] = {}, high[4] = {};
    SHPGetInfo(shp, &entities, &type, low, high);
    const bool utm = !(high[0] < kShapeDegreeLimit && high[1] < kShapeDegreeLimit);
    const int zone = utm ? shapeMapZone() : 0;
    initLayer(layer);
    layer.path = path;

    const bool points = isPointShapeType(type);
    if (points)
        layer.waypoints.reserve(static_cast<size_t>(std::max(entities, 0)));

    OwnedDbf dbf(DBFOpenLL(path.c_str(), "rb", shapeHooks()));
    if (!dbf) {
        logPrintf("readTrack_SHP: Unable to open the attribute table of '%s'\n", path.c_str());
        return kShapeNoAttributeTable;
    }
    const int nameField = points ? shapeWaypointNameField(dbf.get()) : -1;
    if (points && nameField < 0) {
        logPrintf("readTrack_SHP: No text field for waypoint names in '%s'\n", path.c_str());
        return kShapeNoNameField;
    }

    for (int i = 0; i < entities; ++i) {
        OwnedShape shape = readShapeObject(shp, i);
        if (!shape)
            continue;
        if (points) {
            // A null shape has no vertex to place a waypoint at.
            if (shape->nVertices > 0)
                readShapeWaypoint(*shape, i, dbf.get(), nameField, utm, zone, appendItem(layer.waypoints));
            continue;
        }
        for (int part = 0; part < shape->nParts; ++part) {
            int first = 0, end = 0;
            shapePartRange(*shape, part, first, end);
            Track& t = appendItem(layer.tracks);
            initTrack(t);
            reservePoints(t.list, static_cast<size_t>(end - first));
            for (int v = first; v < end; ++v) {
                TrackPoint& p = t.list.points.emplace_back(noSamplePoint());
                shapeVertexToPoint(v, *shape, p, utm, zone);
            }
            readShapeTrackFields(i, dbf.get(), t);
        }
    }
    dropOffEarthPositions(kShapeReaderName, path, layer);
    return kOk;
}

// --- writing ---

// The projection file of a staged set, written through the same checked file access as the rest.
bool writeStagedProjection(const std::string& stagedShape)
{
    const std::string prj = stagedShape.substr(0, stagedShape.size() - 3) + "prj";
    const SAFile file = openShapeFile(prj.c_str(), "wb");
    if (!file)
        return false;
    std::string text = kShapeProjection;
    const bool written = writeShapeFile(text.data(), 1, text.size(), file) == text.size();
    return closeShapeFile(file) == 0 && written;
}

// A folder beside the target where the set of files is made, so that earlier files are replaced
// only by a complete set. An export killed on its way leaves its folder: the next export beside
// it, and a run that opens a file of the folder, remove it (save_copies.h).
class ShapeStaging {
public:
    explicit ShapeStaging(const std::string& target) : target_(target)
    {
        port::removeStaleSaveFoldersBeside(target);
        if (!mayReplaceEveryFile())
            return;
        folder_ = port::createSaveFolder(target, holdFd_);
        // The folder's refusal is the reason the user is given; no file failure of the set follows.
        if (folder_.empty())
            port::noteSaveFailure(port::saveCopyRefusal(target, errno));
    }
    ~ShapeStaging()
    {
        if (!folder_.empty()) {
            for (const std::string& file : targetFiles())
                ::unlink(stagedFile(file).c_str());
            ::rmdir(folder_.c_str());
        }
        if (holdFd_ >= 0)
            ::close(holdFd_);
    }
    ShapeStaging(const ShapeStaging&) = delete;
    ShapeStaging& operator=(const ShapeStaging&) = delete;

    bool ok() const { return !folder_.empty(); }
    // The staged path of the shape file; shapelib puts .shx and .dbf beside it.
    std::string shapePath() const { return stagedFile(target_); }

    // The renames that move the staged .shp, .shx, .dbf, .cpg and .prj over the target's. A file
    // of the set whose links lead round to itself names no file: the set is refused whole rather
    // than a file put in the link's place.
    bool addRenames(std::vector<port::PendingRename>& renames) const
    {
        const std::vector<std::string> files = targetFiles();
        for (const std::string& file : files)
            if (port::linksGoRound(file))
                return refuse(file, ELOOP);
        for (const std::string& file : files)
            renames.push_back({stagedFile(file), port::savedFileOf(file)});
        return true;
    }

private:
    static constexpr const char* kSetExtensions[] = {".shp", ".shx", ".dbf", ".cpg", ".prj"};

    std::string stagedFile(const std::string& targetFile) const
    {
        return port::joinPath(folder_, port::stagedNameFor(targetFile));
    }

    // The files of the target's set: the files shapelib writes keep the letter case of the
    // target's own extension; the projection file's is always lower case.
    std::vector<std::string> targetFiles() const
    {
        const std::string base = target_.substr(0, target_.size() - 4);
        const bool upperCase = std::string_view(target_).substr(target_.size() - 4) == ".SHP";
        std::vector<std::string> files;
        for (const char* extension : kSetExtensions) {
            std::string suffix = extension;
            if (upperCase && suffix != ".prj")
                for (char& c : suffix)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            files.push_back(base + suffix);
        }
        return files;
    }

    // A file of the set the user may not write is not replaced: the set is refused before it is
    // written, with the reason, naming the file when it is not the shape file itself.
    bool mayReplaceEveryFile() const
    {
        for (const std::string& file : targetFiles())
            if (const std::string refusal = port::replaceRefusal(port::savedFileOf(file)); !refusal.empty()) {
                logPrintf("writeTrack_SHP: Unable to write '%s': %s\n", file.c_str(), refusal.c_str());
                port::noteSaveFailure(file == target_ ? refusal : file + ": " + refusal);
                return false;
            }
        return true;
    }

    bool refuse(const std::string& file, int err) const
    {
        noteShapeFileFailure(err);
        logPrintf("writeTrack_SHP: Unable to write '%s': %s\n", file.c_str(), std::strerror(err));
        return false;
    }

    std::string target_;
    std::string folder_;
    int holdFd_ = -1;
};

// Moves the staged sets over their targets' files as one: the renames are recorded first, so that
// a kill between them leaves the rest for the next sweep of the folder to make (pending_renames.h).
// A rename that fails stops the rest, with the system's reason.
bool replaceStagedSets(const std::vector<std::unique_ptr<ShapeStaging>>& sets)
{
    std::vector<port::PendingRename> renames;
    for (const auto& set : sets)
        if (!set->addRenames(renames))
            return false;
    port::PendingRenames pending;
    std::string error;
    if (!pending.record(renames, error)) {
        port::noteSaveFailure("the files saved together cannot be recorded beside it: " + error);
        return false;
    }
    for (size_t i = 0; i < renames.size(); ++i) {
        if (::rename(renames[i].copy.c_str(), renames[i].target.c_str()) != 0) {
            const int err = errno;
            noteShapeFileFailure(err);
            logPrintf("writeTrack_SHP: Unable to write '%s': %s\n", renames[i].target.c_str(), std::strerror(err));
            return false;
        }
        port::recordedRenameMade(i + 1);
    }
    return true;
}

// The failure, with the system's reason kept for the user when shapelib's file access met one.
int shapeSaveFailed()
{
    if (shapeFileFailure != 0)
        port::noteSaveFailure(shapeFileFailure);
    return kFailed;
}

std::string shapeFieldText(std::string_view text) { return std::string(port::utf8Prefix(text, kShapeTextWidth)); }

bool addShapeField(DBFHandle dbf, const char* name, DBFFieldType type, int width)
{
    return DBFAddField(dbf, name, type, width, 0) >= 0;
}

struct ShapeRecordText {
    const char* field;
    std::string_view text;
    bool onlyWhenSet; // an empty text is left unwritten (a null attribute)
};

// Adds the shape id field and the text fields named, then writes one record per row of texts
// with its index as the shape id.
bool writeShapeTable(const std::string& shapePath, const std::vector<const char*>& fields,
    const std::vector<std::vector<ShapeRecordText>>& records)
{
    // Texts are UTF-8, and the code page file beside the table says so: other programs take a
    // table without one as Latin-1.
    OwnedDbf dbf(DBFCreateLL(shapePath.c_str(), "UTF-8", shapeHooks()));
    if (!dbf || !addShapeField(dbf.get(), "shapeID", FTInteger, kShapeIdWidth))
        return false;
    for (const char* field : fields)
        if (!addShapeField(dbf.get(), field, FTString, kShapeTextWidth))
            return false;
    for (size_t r = 0; r < records.size(); ++r) {
        const int record = static_cast<int>(r);
        if (!DBFWriteIntegerAttribute(dbf.get(), record, 0, record))
            return false;
        for (const ShapeRecordText& value : records[r]) {
            const int field = DBFGetFieldIndex(dbf.get(), value.field);
            if (field < 0 || (value.onlyWhenSet && value.text.empty()))
                continue;
            if (!DBFWriteStringAttribute(dbf.get(), record, field, shapeFieldText(value.text).c_str()))
                return false;
        }
    }
    return true;
}

// Writes the shapes make() gives into a staged set with its table and projection file; the set
// staged, or nothing when a file of it could not be written.
template <typename Make>
std::unique_ptr<ShapeStaging> stageShapeSet(const std::string& target, int type, Make&& make,
    const std::vector<const char*>& fields, const std::vector<std::vector<ShapeRecordText>>& records)
{
    auto staging = std::make_unique<ShapeStaging>(target);
    if (!staging->ok())
        return nullptr;
    const std::string staged = staging->shapePath();
    {
        OwnedShapeFile shp(SHPCreateLL(staged.c_str(), type, shapeHooks()));
        if (!shp || !make(shp.get()))
            return nullptr;
    }
    // A write or close that failed unseen by shapelib leaves a set that must not replace the target's.
    if (!writeShapeTable(staged, fields, records) || !writeStagedProjection(staged) || shapeFileFailure != 0)
        return nullptr;
    return staging;
}

bool writeShapeObject(SHPHandle shp, SHPObject* made)
{
    OwnedShape object(made);
    return object && SHPWriteObject(shp, -1, object.get()) >= 0;
}

std::unique_ptr<ShapeStaging> stageShapeLines(const Layer& layer, const std::string& target)
{
    std::vector<int> starts;
    std::vector<double> x, y;
    for (const Track& t : layer.tracks) {
        // A part without vertices is not a valid arc part; an empty track has nothing to draw.
        if (std::ranges::none_of(t.list.points.view(), &TrackPoint::isWalked))
            continue;
        starts.push_back(static_cast<int>(x.size()));
        for (const TrackPoint& p : t.list.points) {
            if (!p.isWalked())
                continue;
            x.push_back(p.lon);
            y.push_back(p.lat);
        }
    }
    const auto make = [&](SHPHandle shp) {
        return writeShapeObject(shp,
            SHPCreateObject(SHPT_ARC, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                static_cast<int>(x.size()), x.data(), y.data(), nullptr, nullptr));
    };
    std::vector<const char*> fields = {"name"};
    if (!layer.desc.empty())
        fields.push_back("desc");
    if (!layer.url.empty())
        fields.push_back("url");
    const std::string name = layer.name.empty() ? target : layer.name;
    return stageShapeSet(target, SHPT_ARC, make, fields,
        {{{"name", name, false}, {"desc", layer.desc, false}, {"url", layer.url, false}}});
}

std::unique_ptr<ShapeStaging> stageShapePoints(const Layer& layer, const std::string& target)
{
    std::vector<const Waypoint*> kept;
    for (const Waypoint& w : layer.waypoints)
        if (w.position.isWalked())
            kept.push_back(&w);
    const auto make = [&](SHPHandle shp) {
        for (const Waypoint* w : kept) {
            double x = w->position.lon, y = w->position.lat;
            if (!writeShapeObject(shp, SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr)))
                return false;
        }
        return true;
    };
    std::vector<std::vector<ShapeRecordText>> records;
    for (const Waypoint* w : kept)
        records.push_back({{"name", w->name.view(), false}, {"cmt", w->cmt.view(), false}, {"desc", w->desc, true},
            {"url", w->url.view(), false}, {"urlname", w->urlname.view(), false}, {"sym", w->symbol.view(), false}});
    return stageShapeSet(target, SHPT_POINT, make, {"name", "cmt", "desc", "url", "urlname", "sym"}, records);
}

bool shapeLayerHasPoints(const Layer& layer)
{
    for (const Track& t : layer.tracks)
        for (const TrackPoint& p : t.list.points)
            if (p.isWalked())
                return true;
    return false;
}

bool shapeLayerHasWaypoints(const Layer& layer)
{
    for (const Waypoint& w : layer.waypoints)
        if (w.position.isWalked())
            return true;
    return false;
}

// Whether any file of the shape file's set is on disk.
bool shapeSetExists(const std::string& shapeFile)
{
    const std::string base = shapeFile.substr(0, shapeFile.size() - 4);
    struct stat info { };
    for (const char* extension : {".shp", ".shx", ".dbf", ".cpg", ".prj"})
        if (::stat((base + extension).c_str(), &info) == 0)
            return true;
    return false;
}

// A layer of tracks and waypoints is written as two sets beside the name the user chose, which is
// all the save dialog asked about: the sets already there are named and asked about here. A set
// written under the chosen name itself was asked about in the dialog.
bool userAcceptsReplacingSets(const ShapeFilePaths& paths, const std::string& path)
{
    std::vector<std::string> replaced;
    for (const std::string& target : {paths.lines, paths.points})
        if (!target.empty() && target != path && shapeSetExists(target))
            replaced.emplace_back(port::fileNameOf(target));
    if (replaced.empty())
        return true;
    const std::string question = replaced.size() == 1
        ? replaced[0] + " already exists.\r\nDo you want to replace it?"
        : replaced[0] + " and " + replaced[1] + " already exist.\r\nDo you want to replace them?";
    return hostMessageBox(question, MB_YESNO | MB_ICONWARNING) == IDYES;
}

// A save of a layer (the store's writer) asks before it replaces sets the user did not name.
int writeShapeLayer(const std::string& path, const Layer& layer)
{
    const ShapeFilePaths paths = shapeFilePaths(path, shapeLayerHasPoints(layer), shapeLayerHasWaypoints(layer));
    if (!userAcceptsReplacingSets(paths, path))
        return kSaveDeclined;
    return writeTrack_SHP(layer, path);
}

const FormatRegistration shapeFormat{".shp", {.read = readTrack_SHP, .write = writeShapeLayer}};

} // namespace

ShapeMapZone installShapeMapZone(ShapeMapZone zone) { return installedShapeMapZone.exchange(zone); }

ShapeFilePaths shapeFilePaths(const std::string& path, bool hasTracks, bool hasWaypoints)
{
    const std::string base = path.size() >= 4 ? path.substr(0, path.size() - 4) : path;
    if (hasTracks && hasWaypoints)
        return {base + "_lines.shp", base + "_points.shp"};
    return {hasTracks ? path : std::string{}, hasWaypoints ? path : std::string{}};
}

void shapeVertexToPoint(int vertex, const tagSHPObject& shape, TrackPoint& p, bool utm, int mapZone)
{
    p.easting = shape.padfX[vertex];
    p.northing = shape.padfY[vertex];
    p.ele = shape.padfZ ? shape.padfZ[vertex] : 0.0;
    p.time = kNoTime;
    if (utm) {
        p.zone = static_cast<uint8_t>(mapZone);
        UTMToLatLong(kWgs84Ellipsoid, p.northing, p.easting, mapZone, p.lat, p.lon);
    } else {
        setPointPosition(p, shape.padfY[vertex], shape.padfX[vertex]);
    }
}

int readTrack_SHP(const std::string& path, Layer& layer)
{
    if (!shapeMembersAreRegular(path)) {
        logPrintf("readTrack_SHP: Unable to open '%s'\n", path.c_str());
        return kFailed;
    }
    OwnedShapeFile shp(SHPOpenLL(path.c_str(), "rb", shapeHooks()));
    if (!shp) {
        logPrintf("readTrack_SHP: Unable to open '%s'\n", path.c_str());
        return kFailed;
    }
    return guardReaderMemory(
        kShapeReaderName, path, [] { return ReadPlace{}; }, [&] { return fillShapeLayer(path, shp.get(), layer); });
}

int writeTrack_SHP(const Layer& layer, const std::string& path)
{
    const ShapeFilePaths paths = shapeFilePaths(path, shapeLayerHasPoints(layer), shapeLayerHasWaypoints(layer));
    forgetShapeFileFailure();
    // The line file's set and the point file's are one save: both are written whole before either
    // replaces anything, and they are replaced together.
    std::vector<std::unique_ptr<ShapeStaging>> sets;
    for (const std::string& target : {paths.lines, paths.points}) {
        if (target.empty())
            continue;
        sets.push_back(target == paths.lines ? stageShapeLines(layer, target) : stageShapePoints(layer, target));
        if (!sets.back()) {
            logPrintf("%s: Unable to write '%s'\n", kShapeWriterName, target.c_str());
            return shapeSaveFailed();
        }
    }
    return replaceStagedSets(sets) ? kOk : shapeSaveFailed();
}

} // namespace terrakit
