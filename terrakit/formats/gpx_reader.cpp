#include "terrakit/formats/gpx_reader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "terrakit/core/log.h"
#include "terrakit/formats/gpx_piece_blocks.h"
#include "terrakit/formats/gpx_waypoints.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr int32_t rgb(int red, int green, int blue) { return red + 256 * green + 65536 * blue; }

// A colour written as RRGGBB becomes the engine's 0x00BBGGRR.
int32_t colorFromRrggbb(long long value)
{
    const auto v = static_cast<uint32_t>(value) & 0xFFFFFFu;
    return static_cast<int32_t>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

// A number cut to an integer and kept inside the field it goes to.
template <typename T>
T cutToRange(double value)
{
    if (std::isnan(value))
        return 0;
    const double cut = std::trunc(value);
    return static_cast<T>(
        std::clamp(cut, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max())));
}

// A sensor byte outside 0-255 is no sample rather than its value modulo 256.
uint8_t sensorByte(long long value, uint8_t none)
{
    return value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : none;
}

bool setLinePattern(std::string_view name, uint8_t& pattern)
{
    static constexpr std::pair<std::string_view, uint8_t> kPatterns[] = {
        {"Solid", 0}, {"Dash", 1}, {"Long Dash", 2}, {"Dot", 3}, {"Dash Dot", 4}};
    for (const auto& [text, value] : kPatterns) {
        if (name == text) {
            pattern = value;
            return true;
        }
    }
    return false;
}

long long gpxInteger(const XmlScanner& x)
{
    long long value = 0;
    x.readInt(value);
    return value;
}

bool gpxNumber(const XmlScanner& x, double& value) { return !x.isSelfClosing() && x.readDouble(value); }

// Latitude and longitude from the lat and lon attributes (-1 when absent).
void setGpxLatLon(const XmlScanner& x, TrackPoint& p)
{
    p.lat = x.getAttributeNumber("lat");
    p.lon = x.getAttributeNumber("lon");
}

// The sensors and samples found in a list's points: the list's own fields, or those of a piece
// of a segment read on a thread of its own.
struct GpxPointFlags {
    uint8_t hasEle = 0, hasTime = 0, hasHr = 0, hasCad = 0, hasTemp = 0;
};

// One tag inside a point.
template <typename Flags>
void readGpxPointValue(const XmlScanner& x, Flags& flags, TrackPoint& p, bool isRoutePoint)
{
    double value = 0;
    if (x.is("ele")) {
        if (gpxNumber(x, value))
            p.ele = static_cast<float>(value);
        flags.hasEle = 1;
    } else if (x.is("time")) {
        if (isRoutePoint) {
            p.time = x.readTimeAt();
        } else {
            p.time = x.readIsoTime(p.fraction);
        }
        flags.hasTime = 1;
    } else if (isRoutePoint) {
        return;
    } else if (x.is("gpxtpx:hr")) {
        p.hr = sensorByte(gpxInteger(x), kNoHeartRateAlt);
        flags.hasHr = 1;
    } else if (x.is("gpxtpx:cad")) {
        p.cad = sensorByte(gpxInteger(x), kNoCadence);
        flags.hasCad = 1;
    } else if (x.is("gpxx:Temperature") || x.is("gpxtpx:atemp")) {
        if (gpxNumber(x, value))
            p.temp = static_cast<float>(value);
        flags.hasTemp = 1;
    } else if (x.is("speed") || x.is("Mapwright:speed")) {
        // GPX 1.0 has the element itself; our GPX 1.1 files carry it as an extension.
        if (gpxNumber(x, value) && std::isfinite(value)) {
            p.speed = static_cast<float>(value);
            p.hasSpeed = 1;
        }
    }
}

// One piece of a track segment, [start, end) of the document, read on a thread of its own into
// the slots counted for it. end is where the next piece's first point starts, or the segment's
// closing tag for the last piece.
struct GpxSegmentPiece {
    size_t start = 0;
    size_t end = 0;
    bool last = false;
    TrackPoint* slots = nullptr;
    size_t count = 0;
    uint8_t firstStartsSegment = 0;
    // What reading it found: read is false when the piece cannot be settled apart from the
    // text before it (the one-thread reading then takes the segment).
    bool read = false;
    GpxPointFlags flags;
    size_t after = 0; // the cursor after the segment's closing tag (last piece)
};

// Reads the points of a piece as the one-thread walk would from the piece's first point: true
// when the walk, between points, reaches exactly the piece's end with as many points as counted.
bool readGpxPieceTags(XmlScanner& x, GpxSegmentPiece& piece)
{
    const TrackPoint blank = noSamplePoint();
    size_t filled = 0;
    while (x.nextTag()) {
        const size_t at = x.tagOffset();
        if (at >= piece.end) {
            if (at != piece.end || filled != piece.count || (piece.last && !x.is("/trkseg")))
                return false;
            piece.after = x.cursor();
            return true;
        }
        if (!x.is("trkpt"))
            continue;
        if (filled == piece.count || x.parseAttributes() < 0)
            return false;
        TrackPoint& p = piece.slots[filled];
        p = blank;
        p.newSegment = filled++ == 0 ? piece.firstStartsSegment : 0;
        setGpxLatLon(x, p);
        if (x.isSelfClosing())
            continue;
        bool closed = false;
        while (!closed && x.nextTag()) {
            if (x.tagOffset() >= piece.end)
                return false;
            closed = x.is("/trkpt");
            if (closed)
                break;
            if (x.parseAttributes() < 0)
                return false;
            readGpxPointValue(x, piece.flags, p, false);
        }
        if (!closed)
            return false;
    }
    return false;
}

void readGpxPiece(const XmlScanner& document, GpxSegmentPiece& piece)
{
    XmlScanner x;
    x.borrowDocument(document, piece.start);
    piece.read = readGpxPieceTags(x, piece);
    if (piece.read)
        setUtmPositions(piece.slots, piece.count);
}

#ifdef MW_TEST_HOOKS
std::atomic<size_t> segmentsReadInPieces{0};
#endif

// One stretch of the text counted on a thread of its own.
struct GpxCountedStretch {
    size_t from = 0, to = 0;
    size_t count = 0;
    bool closed = false;
    std::vector<XmlScanner::TagMark> marks;
};

// Counts the track points from the cursor up to the track's closing tag, noting where segments
// end and where they can be cut, as XmlScanner::countTagsBetween does. The text is counted in
// rounds, each as long as all before it and shared among the threads, so that a short track
// costs little more than its own text and a long one is counted side by side. The pages counted
// stay for the pieces that read them next: handed back here, each would be faulted in a second
// time, which costs more than the count itself.
size_t countGpxTrackPoints(const XmlScanner& x, size_t spacing, size_t threads, std::vector<XmlScanner::TagMark>& marks)
{
    constexpr size_t kFirstRound = 1u << 20;
    constexpr size_t kLeastStretch = 1u << 20;
    const size_t length = x.document().size();
    const size_t start = std::min(x.cursor(), length);
    size_t count = 0;
    bool closed = false;
    std::vector<GpxCountedStretch> stretches;
    for (size_t at = start; at < length && !closed;) {
        const size_t round = at == start ? kFirstRound : at - start;
        const size_t parts = at == start ? 1 : std::max<size_t>(1, std::min(threads, round / kLeastStretch));
        const size_t part = (round + parts - 1) / parts;
        stretches.assign(parts, {});
        for (size_t k = 0; k < parts; ++k) {
            stretches[k].from = std::min(length, at + k * part);
            stretches[k].to = std::min(length, at + (k + 1) * part);
        }
        auto countStretch = [&](GpxCountedStretch& s) {
            s.marks.clear();
            s.count = x.countTagsBetween(s.from, s.to, "trkpt", "/trk", "/trkseg", spacing, s.marks, s.closed);
        };
        const std::vector<char> done = runReadParts(parts, threads, [&](size_t k) { countStretch(stretches[k]); });
        for (size_t k = 0; k < parts && !closed; ++k) {
            GpxCountedStretch& s = stretches[k];
            // A stretch that faulted on its thread is counted again here, where the fault is
            // reported.
            if (!done[k])
                countStretch(s);
            for (XmlScanner::TagMark mark : s.marks) {
                mark.before += count;
                marks.push_back(mark);
            }
            count += s.count;
            closed = s.closed;
        }
        at = stretches.back().to;
    }
    return count;
}

class GpxReader {
public:
    GpxReader(XmlScanner& scanner, Layer& layer, const GpxPieces& pieces) : x_(scanner), layer_(layer), pieces_(pieces)
    {
    }

    int run(const std::string& path)
    {
        if (x_.document().empty()) {
            logPrintf("readTrack_GPX: not a GPX document: '%s' is empty\n", path.c_str());
            return kFailed;
        }
        while (x_.nextTag()) {
            if (x_.is("gpx"))
                sawGpx_ = true;
            else if (x_.is("/gpx"))
                sawGpxEnd_ = true;
            if (readLayerExtension() < 0 || readMetadata() < 0)
                return kFailed;
            if (x_.is("wpt") && readWaypoint() < 0)
                return kFailed;
            if (x_.is("trk") && readTrack() < 0)
                return kFailed;
            if (x_.is("rte") && readRoute() < 0)
                return kFailed;
        }
        if (!sawGpx_) {
            logPrintf("readTrack_GPX: not a GPX document: no <gpx> element in '%s'\n", path.c_str());
            return kFailed;
        }
        if (!endedInside_.empty() || !sawGpxEnd_)
            noteEndedEarly(path);
        if (layerColorGiven_)
            for (Track& track : layer_.tracks)
                track.list.color = layer_.color;
        return kOk;
    }

private:
    // A document that ends before its elements are closed was cut short: what was read is kept,
    // and the layer says where the text ended and how much of it was read.
    void noteEndedEarly(const std::string& path)
    {
        const std::string_view document = x_.document();
        const LineColumn end = lineColumnAt(document, document.size());
        size_t points = 0;
        for (const Track& track : layer_.tracks)
            points += track.list.points.size();
        const std::string inside = endedInside_.empty() ? "before </gpx>" : "inside <" + endedInside_ + ">";
        layer_.readProblem = "the file ends " + inside + " at line " + std::to_string(end.line) + ", column " +
            std::to_string(end.column) + " (byte " + std::to_string(document.size()) + "); read " +
            std::to_string(layer_.tracks.size()) + " tracks and routes with " + std::to_string(points) +
            " points, and " + std::to_string(layer_.waypoints.size()) + " waypoints";
        logPrintf("readTrack_GPX: '%s' is cut short: %s\n", path.c_str(), layer_.readProblem.c_str());
    }

    // Walks the tags after the current one up to the closing tag, handing each other tag to
    // visit; a self-closing start tag has nothing to walk. kFailed as soon as visit fails.
    template <typename Visit>
    int walkUntil(std::string_view closing, Visit&& visit)
    {
        if (x_.isSelfClosing())
            return kOk;
        return walkTagsUntil(closing, visit);
    }

    template <typename Visit>
    int walkTagsUntil(std::string_view closing, Visit&& visit)
    {
        while (x_.nextTag()) {
            if (x_.is(closing))
                return kOk;
            if (visit() < 0)
                return kFailed;
        }
        // The innermost walk to reach the end names the element the document ended in.
        if (endedInside_.empty())
            endedInside_ = closing.substr(1);
        return kOk;
    }

    std::string text() { return x_.isSelfClosing() ? std::string() : std::string(x_.readElementText()); }

    long long integer() { return gpxInteger(x_); }

    long long hex()
    {
        long long value = 0;
        x_.readHex(value);
        return value;
    }

    bool number(double& value) { return gpxNumber(x_, value); }

    int readLayerExtension()
    {
        if (x_.is("Mapwright:picDirectory"))
            layer_.picDirectory = text();
        else if (x_.is("Mapwright:picHTMLDirectory"))
            layer_.picHTMLDirectory = text();
        else if (x_.is("Mapwright:picOffset"))
            layer_.picOffset = cutToRange<int32_t>(static_cast<double>(integer()));
        else if (x_.is("Mapwright:color")) {
            layer_.color = colorFromRrggbb(hex());
            layerColorGiven_ = true;
        } else if (x_.is("Mapwright:graph"))
            layer_.isGraph = integer() != 0 ? 1 : 0;
        return kOk;
    }

    int readMetadata()
    {
        if (x_.is("name"))
            layer_.name = text();
        else if (x_.is("desc"))
            layer_.desc = text();
        else if (x_.is("author"))
            return readAuthor();
        else if (x_.is("link"))
            return readLink(layer_.url, layer_.urlname);
        else
            readLayerMetadataText(x_, layer_);
        return kOk;
    }

    // GPX 1.0 writes the author as text; GPX 1.1 as a person with name and e-mail parts.
    int readAuthor()
    {
        if (x_.isSelfClosing())
            return kOk;
        std::string authorText(x_.readElementText());
        if (!x_.nextTag())
            return kOk;
        if (x_.is("/author")) {
            layer_.author = std::move(authorText);
            return kOk;
        }
        do {
            if (x_.is("/author"))
                return kOk;
            if (x_.is("name"))
                layer_.author = text();
            if (x_.is("email")) {
                if (x_.parseAttributes() < 0)
                    return kFailed;
                layer_.email = x_.getAttributeText("id") + "@" + x_.getAttributeText("domain");
            }
        } while (x_.nextTag());
        return kOk;
    }

    template <typename Text>
    int readLink(Text& url, Text& urlname)
    {
        if (x_.parseAttributes() < 0)
            return kFailed;
        url = x_.getAttributeHref();
        return walkUntil("/link", [&] {
            if (x_.is("text"))
                urlname = text();
            return kOk;
        });
    }

    // Position from the attributes, UTM on WGS-84.
    void setPosition(TrackPoint& p)
    {
        setGpxLatLon(x_, p);
        setUtmFromLatLon(p);
    }

    int readWaypoint()
    {
        if (x_.parseAttributes() < 0)
            return kFailed;
        if (!waypointRun_) {
            waypointRun_.emplace(x_, layer_.waypoints, pieces_);
            if (waypointRun_->readAhead())
                return kOk;
        }
        Waypoint& w = appendItem(layer_.waypoints);
        initWaypoint(w);
        return readGpxWaypointFields(x_, w, layer_.waypoints.size() - 1);
    }

    // The six texts tracks and routes share; true when the tag was one of them.
    int readTrackText(Track& track)
    {
        if (x_.is("name"))
            track.name = text();
        else if (x_.is("cmt"))
            track.cmt = text();
        else if (x_.is("desc"))
            track.desc = text();
        else if (x_.is("src"))
            track.src = text();
        else if (x_.is("url"))
            track.url = text();
        else if (x_.is("urlname"))
            track.urlname = text();
        else if (x_.is("link"))
            return readLink(track.url, track.urlname);
        return kOk;
    }

    Track& startTrack()
    {
        Track& track = appendItem(layer_.tracks);
        initTrack(track);
        return track;
    }

    // Room for the track's points, counted ahead, so that the list is allocated once.
    // The same pass notes where the track's segments end and where they can be cut into pieces.
    void reserveTrackPoints(PointList& list)
    {
        marks_.clear();
        if (x_.isSelfClosing())
            return;
        const size_t count = pieces_.pieceBytes == 0
            ? x_.countTagsUntil("trkpt", "/trk")
            : countGpxTrackPoints(x_, pieces_.pieceBytes, readerThreads(pieces_.threads), marks_);
        if (count)
            reservePoints(list, count);
    }

    // The pieces of the segment whose text starts at the cursor, from the marks of the count:
    // none when the segment is short, has no closing tag the count saw, or did not fit the room
    // the count made.
    std::vector<GpxSegmentPiece> cutSegment(const PointList& list, bool segmentPending)
    {
        using Mark = XmlScanner::TagMark;
        const size_t start = x_.cursor();
        auto mark = std::lower_bound(
            marks_.begin(), marks_.end(), start, [](const Mark& m, size_t offset) { return m.offset < offset; });
        auto closing = std::find_if(mark, marks_.end(), [](const Mark& m) { return m.boundary; });
        if (closing == marks_.end() || closing - mark < 2 || closing->offset - start < pieces_.minSegmentBytes)
            return {};
        const size_t first = list.points.size();
        if (first + closing->before - mark->before > list.points.capacity())
            return {};
        std::vector<GpxSegmentPiece> pieces;
        for (auto m = mark; m != closing; ++m) {
            GpxSegmentPiece& piece = pieces.emplace_back();
            piece.start = m->offset;
            piece.end = std::next(m)->offset;
            piece.last = std::next(m) == closing;
            piece.count = std::next(m)->before - m->before;
        }
        pieces.front().firstStartsSegment = segmentPending ? 1 : 0;
        return pieces;
    }

    // True when the walk from the cursor reaches the tag at offset passing only tags a segment's
    // walk passes over; the cursor stays.
    bool onlySkippedTagsBefore(size_t offset)
    {
        const size_t start = x_.cursor();
        bool reached = false;
        while (x_.nextTag()) {
            if (x_.tagOffset() >= offset) {
                reached = x_.tagOffset() == offset;
                break;
            }
            if (x_.is("trkpt") || x_.is("/trkseg"))
                break;
        }
        x_.setCursor(start);
        return reached;
    }

    // Reads a long segment in pieces side by side into the room the count made, when every piece
    // reads exactly as the one-thread walk would; the cursor is then after the segment's closing
    // tag. False, with nothing changed, otherwise.
    bool readSegmentInPieces(PointList& list, bool& segmentPending)
    {
        if (marks_.empty())
            return false;
        std::vector<GpxSegmentPiece> pieces = cutSegment(list, segmentPending);
        if (pieces.empty() || !onlySkippedTagsBefore(pieces.front().start))
            return false;
        std::vector<TrackPoint>& points = list.points.edit();
        const size_t first = points.size();
        size_t total = 0;
        for (const GpxSegmentPiece& piece : pieces)
            total += piece.count;
        for (size_t i = 0; i < total; ++i)
            noteReaderAllocation();
        points.resize(first + total);
        size_t slot = first;
        for (GpxSegmentPiece& piece : pieces) {
            piece.slots = points.data() + slot;
            slot += piece.count;
        }
        GpxPieceBlocks blocks(pieces);
        const std::vector<char> done = runReadParts(pieces.size(), readerThreads(pieces_.threads), [&](size_t i) {
            readGpxPiece(x_, pieces[i]);
            blocks.pieceDone(x_, i);
        });
        for (size_t i = 0; i < pieces.size(); ++i)
            pieces[i].read = pieces[i].read && done[i];
        if (!std::all_of(pieces.begin(), pieces.end(), [](const GpxSegmentPiece& piece) { return piece.read; })) {
            points.resize(first);
            return false;
        }
        for (const GpxSegmentPiece& piece : pieces) {
            list.hasEle |= piece.flags.hasEle;
            list.hasTime |= piece.flags.hasTime;
            list.hasHr |= piece.flags.hasHr;
            list.hasCad |= piece.flags.hasCad;
            list.hasTemp |= piece.flags.hasTemp;
        }
        utmDone_.emplace_back(first, first + total);
#ifdef MW_TEST_HOOKS
        ++segmentsReadInPieces;
#endif
        segmentPending = false;
        x_.setCursor(pieces.back().after);
        return true;
    }

    // A list that turned out far shorter than its room (a track followed by others) gives the
    // room back.
    static void releaseSpareRoom(PointList& list)
    {
        if (list.points.capacity() > list.points.size() + list.points.size() / 4 + 1024)
            list.points.shrink_to_fit();
    }

    int readTrack()
    {
        const bool firstOfFile = layer_.tracks.empty();
        Track& track = startTrack();
        reserveTrackPoints(track.list);
        const PointPagesAhead pagesAhead(track.list);
        bool segmentPending = false;
        return finishList(track.list, walkUntil("/trk", [&] {
            if (x_.is("extensions"))
                readTrackExtensions(track.list, firstOfFile);
            if (readTrackText(track) < 0)
                return kFailed;
            if (x_.is("trkseg")) {
                segmentPending = !track.list.points.empty();
                if (x_.isSelfClosing() || readSegmentInPieces(track.list, segmentPending))
                    return kOk;
                return walkTagsUntil("/trkseg",
                    [&] { return x_.is("trkpt") ? readPoint(track.list, "/trkpt", segmentPending, false) : 0; });
            }
            return kOk;
        }));
    }

    int readRoute()
    {
        Track& track = startTrack();
        track.isRoute = 1;
        bool noSegment = false;
        return finishList(track.list, walkUntil("/rte", [&] {
            if (readTrackText(track) < 0)
                return kFailed;
            return x_.is("rtept") ? readPoint(track.list, "/rtept", noSegment, true) : 0;
        }));
    }

    // A list read to its end gives back room it did not need, and its points get their UTM
    // positions (those read in pieces have them already). Passes result on.
    int finishList(PointList& list, int result)
    {
        releaseSpareRoom(list);
        std::vector<TrackPoint>& points = list.points.edit();
        size_t from = 0;
        for (const auto& [doneFrom, doneTo] : utmDone_) {
            setUtmPositions(points.data() + from, doneFrom - from);
            from = doneTo;
        }
        setUtmPositions(points.data() + from, points.size() - from);
        utmDone_.clear();
        return result;
    }

    int readPoint(PointList& list, std::string_view closing, bool& segmentPending, bool isRoutePoint)
    {
        if (x_.parseAttributes() < 0)
            return kFailed;
        TrackPoint& p = appendNoSamplePoint(list);
        p.newSegment = segmentPending ? 1 : 0;
        segmentPending = false;
        setGpxLatLon(x_, p);
        return walkUntil(closing, [&] {
            if (x_.parseAttributes() < 0)
                return kFailed;
            readGpxPointValue(x_, list, p, isRoutePoint);
            return kOk;
        });
    }

    void readTrackExtensions(PointList& list, bool firstOfFile)
    {
        walkUntil("/extensions", [&] {
            if (x_.is("gpxx:TrackExtension"))
                walkUntil("/gpxx:TrackExtension", [&] {
                    if (x_.is("gpxx:DisplayColor"))
                        list.color = colorFromDisplayName(text());
                    return kOk;
                });
            if (x_.is("line"))
                walkUntil("/line", [&] {
                    readLineStyle(list, firstOfFile);
                    return kOk;
                });
            return kOk;
        });
    }

    void readLineStyle(PointList& list, bool firstOfFile)
    {
        double value = 0;
        if (x_.is("width") && number(value))
            list.width = cutToRange<int8_t>(value * 5);
        else if (x_.is("opacity") && number(value))
            list.alpha = cutToRange<uint8_t>(value * 255);
        else if (x_.is("color")) {
            list.color = colorFromRrggbb(hex());
            if (firstOfFile)
                layer_.color = list.color;
        } else if (x_.is("pattern"))
            setLinePattern(text(), list.pattern);
    }

    XmlScanner& x_;
    Layer& layer_;
    const GpxPieces& pieces_;
    bool layerColorGiven_ = false;
    std::optional<GpxWaypointRun> waypointRun_; // from the first waypoint on
    bool sawGpx_ = false, sawGpxEnd_ = false;
    std::string endedInside_;                        // the element whose closing tag the document ended before
    std::vector<XmlScanner::TagMark> marks_;         // of the track being read
    std::vector<std::pair<size_t, size_t>> utmDone_; // points of the list that have their UTM positions
};

int fillGpxLayer(XmlScanner& scanner, const std::string& path, Layer& layer, const GpxPieces& pieces)
{
    initLayer(layer);
    layer.path = path;
    GpxReader reader(scanner, layer, pieces);
    const int result = reader.run(path);
    dropOffEarthPositions("readTrack_GPX", path, layer);
    return result;
}

const FormatRegistration gpxFormat{".gpx", {.read = readTrack_GPX}};

} // namespace

int32_t colorFromDisplayName(std::string_view name)
{
    static constexpr std::pair<std::string_view, int32_t> kColors[] = {
        {"Green", rgb(0, 255, 0)},
        {"DarkGreen", rgb(0, 160, 0)},
        {"Yellow", rgb(255, 255, 0)},
        {"DarkYellow", rgb(160, 160, 0)},
        {"Black", rgb(0, 0, 0)},
        {"Blue", rgb(0, 0, 255)},
        {"DarkBlue", rgb(0, 0, 160)},
        {"Red", rgb(255, 0, 0)},
        {"DarkRed", rgb(160, 0, 0)},
        {"White", rgb(255, 255, 255)},
        {"Cyan", rgb(0, 255, 255)},
        {"DarkCyan", rgb(0, 160, 160)},
        {"Magenta", rgb(255, 0, 255)},
        {"DarkMagenta", rgb(160, 0, 160)},
        {"DarkGray", rgb(102, 102, 102)},
        {"LightGrey", rgb(202, 202, 202)},
        {"Transparent", rgb(242, 242, 242)},
    };
    for (const auto& [text, color] : kColors)
        if (name == text)
            return color;
    return rgb(255, 0, 0);
}

int readTrack_GPX(const std::string& path, Layer& layer) { return readGpxFile(path, layer, GpxPieces{}); }

int readGpxFile(const std::string& path, Layer& layer, const GpxPieces& pieces)
{
    logPrintf("readTrack_GPX: Reading '%s'\n", path.c_str());
    return readXmlFile("readTrack_GPX", path, [&](XmlScanner& x) { return fillGpxLayer(x, path, layer, pieces); });
}

int readGpxDocument(std::string_view document, const std::string& path, Layer& layer)
{
    return readGpxDocument(document, path, layer, GpxPieces{});
}

int readGpxDocument(std::string_view document, const std::string& path, Layer& layer, const GpxPieces& pieces)
{
    return readXmlText(
        "readTrack_GPX", document, path, [&](XmlScanner& x) { return fillGpxLayer(x, path, layer, pieces); });
}

#ifdef MW_TEST_HOOKS
size_t test_hooks::gpxSegmentsReadInPieces() { return segmentsReadInPieces.load(); }
#endif

} // namespace terrakit
