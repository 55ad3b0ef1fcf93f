/*
 * Builds the photo page folder in one pass: the two map pictures are drawn and staged, the layer
 * is copied under sceneLock, the host is asked for the profile picture, each photo in view has its
 * thumbnail and copy staged, and index.html is written last from the photos that came through. All
 * files go through one StagedFileSet, so the destination changes only when its commit runs near
 * the end, and an earlier return leaves the folder's files as they were. Once the lock is released
 * the work uses the copied layer, not the live one.
 */
#include "terrakit/analysis/photo_page.h"

#include <filesystem>

#include "platform/port/line_ends.h"
#include "platform/port/paths.h"
#include "platform/port/staged_file_set.h"

#include "terrakit/analysis/photo_page_html.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/model/layer_store.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoPhotosInView =
    "No images are displayed in current map view.  Make sure you have first used the 'Place Pictures as Waypoints' "
    "button to determine photo positions.  Finally, either the photo toggle or waypoint toggle must be on, so that "
    "camera icons are displayed.\n\n  HTML page will still be generated, just without photos.";

// Separates the lines of the closing text handed to the progress event; the page gets its own line
// ends from pageInTextMode.
constexpr const char* kPageLineBreak = "\r\n";

// A photo in view with the link its thumbnail and copy are made from.
struct PagePhoto {
    // Goes on to the HTML writer as it is. The link stays behind, because the page names photos by
    // their file name in the folder.
    PhotoPageEntry entry;
    std::string link;
};

// What the export needs from the layer, taken in one go so that making thumbnails and copying
// files need not hold sceneLock.
struct PageLayerCopy {
    PhotoPageContent content;
    std::vector<PagePhoto> photos;
    std::string pictureFolder;
    // longestTrack has a meaning only when this is set, which happens as soon as the layer has a
    // track, even one without points.
    bool hasTracks = false;
    Track longestTrack;
};

// The whole rectangle must lie strictly inside the view: with a view 800 wide, a right edge of 799
// counts and 800 does not, and a left edge of 0 is out as well. A photo whose icon is cut by the
// border is therefore not on the page.
bool photoInPageView(const std::array<int32_t, 4>& r, const PhotoPageMap& map)
{
    return r[0] > 0 && r[1] > 0 && r[2] < map.viewWidth && r[3] < map.viewHeight;
}

std::string pageTitleOf(const Layer& layer)
{
    if (!layer.name.empty())
        return layer.name;
    // Without a name the file name serves as title: /maps/ride.gpx becomes ride.gpx.
    const size_t cut = layer.path.find_last_of("/\\");
    return cut == std::string::npos ? layer.path : layer.path.substr(cut + 1);
}

// Fills copy from the loaded layer; false, with copy untouched, when no loaded layer has that
// path.
bool copyPageLayer(const std::string& layerPath, const PhotoPageMap& map, PageLayerCopy& copy)
{
    // Held until the function returns, since the layer reference and the longest pointer below
    // both lead into the shared layers.
    EngineGuard lock(sceneLock);
    const int index = findLayerByPath(layerPath.c_str());
    if (index < 0)
        return false;
    const Layer& layer = layers[static_cast<size_t>(index)];
    PhotoPageContent& c = copy.content;
    c.title = pageTitleOf(layer);
    c.description = layer.desc;
    c.author = layer.author;
    c.email = layer.email;
    c.link = layer.url;
    c.linkText = layer.urlname;
    c.keywords = layer.keywords;
    c.layerTime = layer.time;
    c.stats = layer.stats;
    copy.pictureFolder = layer.picDirectory;
    // Longest by number of points, not by distance. The strict comparison keeps the first of
    // equals: counts of 40, 90 and 90 pick the second track.
    const Track* longest = nullptr;
    for (const Track& track : layer.tracks)
        if (!longest || track.list.count() > longest->list.count())
            longest = &track;
    if (longest) {
        copy.hasTracks = true;
        copy.longestTrack = *longest;
    }
    for (size_t i = 0; i < layer.waypoints.size(); ++i) {
        const Waypoint& waypoint = layer.waypoints[i];
        if (!waypoint.isPhoto() || waypoint.position.isDeleted())
            continue;
        const std::array<int32_t, 4> rect = map.photoRect(waypoint);
        const std::string fileName = photoFileNameOf(waypoint.url.str());
        if (!photoInPageView(rect, map) || fileName.empty())
            continue;
        // The entry's index is the place in layer.waypoints, not in this list, so it stays unique
        // on the page however many waypoints are skipped.
        copy.photos.push_back({{static_cast<int32_t>(i), fileName, rect}, waypoint.url.str()});
    }
    return true;
}

// Borrows the vector's memory without copying it, so the picture must outlive the view and stay
// unchanged meanwhile.
std::string_view bytesOf(const std::vector<uint8_t>& picture)
{
    return {reinterpret_cast<const char*>(picture.data()), picture.size()};
}

// Logs why the page's file could not be written and tells the user; the page's answer then.
int pageFileFailed(const std::string& name, const std::string& reason)
{
    // An empty reason means none is known, and the log line then ends after the name.
    if (reason.empty())
        logPrintf("Error writing out %s\n", name.c_str());
    else
        logPrintf("Error writing out %s: %s\n", name.c_str(), reason.c_str());
    hostMessageBox("Geosnap: Error writing out " + name + ", check Mapwright.log for more details.", MB_ICONERROR);
    return kPhotoPageFailed;
}

// Draws first and stages afterwards, so a picture that could not be drawn leaves nothing staged
// under its name. The user has already been told when this returns false.
bool stageMapPicture(const std::function<bool(std::vector<uint8_t>&)>& draw, port::StagedFileSet& page,
    const std::string& destination, const char* name)
{
    std::vector<uint8_t> jpeg;
    if (!draw(jpeg)) {
        pageFileFailed(name, {});
        return false;
    }
    if (!page.write(destination + "/" + name, bytesOf(jpeg))) {
        pageFileFailed(name, page.error());
        return false;
    }
    return true;
}

// Replaces each line feed by the text mode line end, which lets the HTML writer use a plain line
// feed throughout. Other characters pass unchanged.
std::string pageInTextMode(const std::string& text)
{
    std::string out;
    // The extra sixteenth leaves room for line ends longer than one character; if it is too
    // little, the string simply grows.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += port::kTextModeLineEnd;
        else
            out += c;
    }
    return out;
}

// A thumbnail that cannot be made or staged is not reported: the page still names it, and an
// earlier one stays.
void stageThumbnail(const PagePhoto& photo, const std::string& destination, int thumbWidth, int thumbHeight,
    const PhotoPageMap& map, port::StagedFileSet& page)
{
    std::vector<uint8_t> jpeg;
    if (map.makeThumbnail(photo.link, thumbWidth, thumbHeight, jpeg))
        page.write(destination + "/th_" + photo.entry.fileName, bytesOf(jpeg));
}

// Stages the copy of a photo not yet in the destination; empty, or why it could not be.
std::string stagePhotoCopy(const std::string& link, const std::string& target, port::StagedFileSet& page)
{
    // The copy is written to the path the set hands out; target itself is not touched before the
    // commit.
    const std::string staged = page.stage(target);
    if (staged.empty())
        return page.error();
    // With overwrite_existing, a file already standing at the staged path does not make the copy
    // fail, as it would by default.
    std::error_code error;
    if (fs::copy_file(link, staged, fs::copy_options::overwrite_existing, error))
        return {};
    // Takes the target back out of the set, so that the commit does not deal with a missing or
    // partial copy.
    page.unstage(target);
    // The caller reads an empty text as success, so a failure without an error code still needs
    // words.
    return error ? error.message() : "the file could not be copied";
}

// Stages the photo's thumbnail and, when the destination has none, its copy; why it is left out
// of the page when its copy is not there afterwards, else empty. A photo outside the photo folder
// is never copied (a waypoint's link may name any file), nor shown by a thumbnail.
std::string stagePagePhotoFiles(const PagePhoto& photo, const std::string& destination, const PageLayerCopy& copy,
    int thumbWidth, int thumbHeight, const PhotoPageMap& map, port::StagedFileSet& page)
{
    const std::string target = destination + "/" + photo.entry.fileName;
    std::error_code error;
    // Looks in the real folder, into which this export has moved nothing yet, so it finds only
    // files from before. Such a file is kept even if the linked photo has changed since. If the
    // lookup itself fails, the photo is treated as absent.
    const bool alreadyThere = fs::exists(target, error);
    if (!alreadyThere && !mayCopyPagePhoto(photo.link, copy.pictureFolder))
        return "it is not a JPEG in the photo folder " + copy.pictureFolder;
    stageThumbnail(photo, destination, thumbWidth, thumbHeight, map, page);
    if (alreadyThere)
        return {};
    const std::string why = stagePhotoCopy(photo.link, target, page);
    if (why.empty())
        return {};
    logPrintf("Geosnap: cannot copy %s: %s\n", photo.link.c_str(), why.c_str());
    return "it could not be copied: " + why;
}

// Asks the host for the profile picture, saved where the page stages it.
void stageProfilePicture(const std::string& destination, const PhotoPageMap& map, port::StagedFileSet& page)
{
    // A failure here does not stop the export: it is logged, the host is not asked, and the page
    // goes on without a new profile picture.
    const std::string staged = page.stage(destination + "/profile.bmp");
    if (staged.empty())
        logPrintf("Geosnap: profile.bmp is not replaced: %s\n", page.error().c_str());
    else
        raise(EventId::exportProfile, staged, map.viewWidth, int32_t(0), int32_t(0));
}

} // namespace

std::string photoFileNameOf(const std::string& link)
{
    const size_t cut = link.find_last_of("/\\");
    std::string name = cut == std::string::npos ? link : link.substr(cut + 1);
    // The name gets appended to the destination, where a dot or two dots would lead to a folder,
    // and a zero byte would end the path early wherever it is read as a C string.
    if (name == "." || name == ".." || name.find('\0') != std::string::npos)
        return {};
    return name;
}

// Judges the file the link finally leads to, not the way the link is spelled. A lookup that fails,
// as for a missing file or folder, answers false.
bool mayCopyPagePhoto(const std::string& link, const std::string& pictureFolder)
{
    if (pictureFolder.empty())
        return false;
    std::error_code error;
    // canonical resolves symbolic links and parent steps, so the extension and the folder are both
    // checked on the real file.
    const fs::path file = fs::canonical(link, error);
    if (error || !fs::is_regular_file(file, error))
        return false;
    std::string extension = file.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".jpg" && extension != ".jpeg")
        return false;
    const fs::path folder = fs::canonical(pictureFolder, error);
    if (error)
        return false;
    // Compares whole path parts. With the folder /p/pics, the file /p/pics/a/b.jpg gives a/b.jpg
    // and passes, while /p/pics2/b.jpg gives ../pics2/b.jpg and is refused. An empty result means
    // there is no relative path, as between two drives.
    const fs::path relative = file.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

int exportGeosnapPage(const std::string& destination, const std::string& layerPath, int thumbWidth, int thumbHeight,
    const PhotoPageMap& map)
{
    const std::string pagePath = destination + "/index.html";
    port::StagedFileSet page(pagePath);
    if (!page.ok())
        return pageFileFailed("topo.jpg", page.error());
    // The aerial picture is not drawn once the topographic one has failed, so the user gets a
    // single message.
    if (!stageMapPicture(map.pictureTopographic, page, destination, "topo.jpg") ||
        !stageMapPicture(map.pictureAerial, page, destination, "aerial.jpg"))
        return kPhotoPageFailed;

    PageLayerCopy copy;
    if (!copyPageLayer(layerPath, map, copy))
        return kPhotoPageFailed;
    if (copy.hasTracks)
        map.sendProfile(copy.longestTrack);
    stageProfilePicture(destination, map, page);

    // With both toggles off the photos are dropped even if some lie in view. The export still goes
    // on: the list is then empty, so the loop below, which divides by its size, does not run.
    if (copy.photos.empty() || (!map.photosShown && !map.waypointsShown)) {
        copy.photos.clear();
        hostMessageBox(kNoPhotosInView, MB_ICONWARNING);
        raise(EventId::geosnapProgress, layerPath, int32_t(-1));
    }
    PhotoPageContent& content = copy.content;
    // The layer path, then a line for each photo the page leaves out.
    std::string closingText = layerPath;
    const int inView = static_cast<int>(copy.photos.size());
    // Counts from 1 so that the last photo reports 100: three photos give 33, 66 and 100.
    for (int k = 1; k <= inView; ++k) {
        const PagePhoto& photo = copy.photos[static_cast<size_t>(k - 1)];
        raise(EventId::updateStatusBar, "Geosnap: Creating thumbnail for " + photo.link);
        raise(EventId::geosnapProgress, std::string(), int32_t(100 * k / inView));
        const std::string leftOut = stagePagePhotoFiles(photo, destination, copy, thumbWidth, thumbHeight, map, page);
        if (leftOut.empty())
            content.photos.push_back(photo.entry);
        else
            closingText += kPageLineBreak + photo.entry.fileName + ": left out of the page, " + leftOut;
    }

    content.viewWidth = map.viewWidth;
    content.viewHeight = map.viewHeight;
    content.thumbWidth = thumbWidth;
    content.thumbHeight = thumbHeight;
    // Has to follow the photo loop, because the HTML lists just the photos which that loop let
    // through.
    if (!page.write(pagePath, pageInTextMode(geosnapPageHtml(content))))
        return pageFileFailed("index.html", page.error());
    // The step that replaces the earlier page. A failure is reported under the name of the file
    // that caused it.
    if (!page.commit())
        return pageFileFailed(std::string(port::fileNameOf(page.failedTarget())), page.error());
    raise(EventId::geosnapProgress, closingText, int32_t(-1));
    raise(EventId::updateStatusBar, std::string());
    return kPhotoPageWritten;
}

} // namespace terrakit
