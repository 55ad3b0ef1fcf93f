// Image surface utilities: thumbnail fitting and decoding (with Exif orientation, damaged photos
// and the photo sources a waypoint may name, a real server on 127.0.0.1 among them), PNG and GIF
// tile pictures clipped to their texture, and the profile picture saved or composed.
#include "terrakit/view/image_surfaces.h"

#include <filesystem>
#include <fstream>

#include "platform/gfx/image_io.h"
#include "platform/imaging/gif_reader.h"

#include "terrakit/analysis/exif_reader.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"

#include "tests/support/http_test_server.h"
#include "tests/support/source_tree.h"
#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::HttpTestServer;
using testing::Reply;
using testing::Request;

std::string surfacesPhotoPath(const std::string& name)
{
    return testing_support::sourcePath("tests/terrakit/view/fixtures/photos/" + name);
}

Bytes surfacesPhotoBytes(const std::string& name)
{
    const std::string text = testing_support::readFile(surfacesPhotoPath(name));
    return Bytes(text.begin(), text.end());
}

TEST(ThumbnailFit, KeepsTheProportionsInsideTheBox)
{
    struct Case {
        int jw, jh, boxW, boxH, width, height;
    };
    // The longer side fills the box and the other is cut down to a whole number: 1000 x 512 / 3000
    // = 170.67 gives 170. Small photos are enlarged by the same rule, so 96 x 64 becomes 512 x
    // 341.
    const Case cases[] = {
        {1600, 1200, 512, 512, 512, 384},
        {1200, 1600, 512, 512, 384, 512},
        {1024, 1024, 512, 512, 512, 512},
        {3000, 1000, 512, 512, 512, 170},
        {640, 480, 512, 384, 512, 384},
        {96, 64, 512, 512, 512, 341},
        {64, 96, 512, 512, 341, 512},
    };
    for (const Case& c : cases) {
        // Both arguments go in as the box and come back as the fitted size, so they must be set
        // afresh for each case.
        int width = c.boxW, height = c.boxH;
        fitThumbnailSize(c.jw, c.jh, width, height);
        EXPECT_EQ(width, c.width) << c.jw << "x" << c.jh;
        EXPECT_EQ(height, c.height) << c.jw << "x" << c.jh;
    }
}

class ImageSurfaces : public testing::OverlayTest {
protected:
    void TearDown() override
    {
        // The source is global and may hold a lambda that refers to a local of the finished test,
        // so it is dropped before the base class takes the engine down.
        setProfilePictureSource(nullptr);
        OverlayTest::TearDown();
    }
    gfx::TexturePtr slotTexture()
    {
        return gfx::Texture::create(
            kThumbnailBox, kThumbnailBox, 1, gfx::UsageNone, gfx::Format::X8R8G8B8, gfx::Pool::Managed);
    }
};

TEST_F(ImageSurfaces, ThumbnailsFitTheirBoxAndRecordTheirSize)
{
    gfx::TexturePtr texture = slotTexture();
    int width = kThumbnailBox, height = kThumbnailBox;
    // A path with no bytes makes the function read the file itself; further down an empty path
    // comes with the photo's bytes in memory. The sizes go in as the box and return as 512 and 120
    // x 512 / 160 = 384.
    ASSERT_EQ(createThumbnail(width, height, texture, surfacesPhotoPath("lake-view-160x120.jpg"), nullptr, 0), 0);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 384);
    const imaging::Image pixels = gfx::surfaceToImage(*texture->surfaceLevel(0));
    // Pixels are stored row by row, so this is row 10, column 10 of a 512-wide texture. The low
    // byte is blue.
    const uint32_t sky = pixels.pixels[10 * 512 + 10];
    EXPECT_GT(sky & 0xFF, 200u) << "blue sky at the top-left";
    // Row 500 lies below the 384 rows of the fitted photo. The mask leaves out the top byte, which
    // carries no colour in this format.
    EXPECT_EQ(pixels.pixels[500 * 512 + 10] & 0xFFFFFFu, 0u) << "below the fitted picture nothing was drawn";

    // Unset sizes: the whole texture, made at the photo's size.
    gfx::TexturePtr whole;
    // Sizes of -1 with an empty texture pointer ask the function to create the texture too,
    // without fitting to a box.
    int unsetW = -1, unsetH = -1;
    // Each call below reads the photo into its own temporary, one for the address and one for the
    // length. Temporaries live until the whole expression ends, so the pointer stays valid during
    // the call.
    ASSERT_EQ(createThumbnail(unsetW, unsetH, whole, "", surfacesPhotoBytes("lake-view-160x120.jpg").data(),
                  surfacesPhotoBytes("lake-view-160x120.jpg").size()),
        0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width(), 160);
    EXPECT_EQ(whole->height(), 120);
}

TEST_F(ImageSurfaces, APhotoWithItsScanCutShortStillShowsButATileDoesNot)
{
    const Bytes cut = surfacesPhotoBytes("lake-view-cut-scan.jpg");
    std::string error;
    // The same bytes go through both decoders: the strict one must fail with the JPEG library's
    // own message, while the tolerant one returns what it could read. Thumbnails have to take the
    // tolerant way.
    EXPECT_FALSE(imaging::decodeImage(cut.data(), cut.size(), &error)) << "tiles stay strict";
    EXPECT_NE(error.find("premature end of data segment"), std::string::npos) << error;
    EXPECT_TRUE(imaging::decodeImageTolerant(cut.data(), cut.size()));
    gfx::TexturePtr texture = slotTexture();
    int width = kThumbnailBox, height = kThumbnailBox;
    EXPECT_EQ(createThumbnail(width, height, texture, "", cut.data(), cut.size()), 0);
    const imaging::Image pixels = gfx::surfaceToImage(*texture->surfaceLevel(0));
    EXPECT_GT(pixels.pixels[10 * 512 + 10] & 0xFF, 200u) << "the top of the photo is there";
}

TEST_F(ImageSurfaces, ThumbnailFailures)
{
    gfx::TexturePtr texture = slotTexture();
    const std::string text = dir.file("notes.jpg");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // thumbnail code opens the file.
    std::ofstream(text) << "not a photo at all";
    struct Case {
        const char* name;
        std::string path;
        int expected;
    };
    // The PNG is a real picture, yet it is refused like the text and the folder, as just JPEG is
    // accepted here.
    const std::vector<Case> cases = {
        {"missing file", dir.file("missing.jpg"), -2},
        {"not a JPEG", text, -2},
        {"a folder", dir.path(), -2},
        {"a PNG", testing_support::sourcePath("tests/platform/imaging/fixtures/rgb-5x3.png"), -2},
    };
    for (const Case& c : cases) {
        int width = kThumbnailBox, height = kThumbnailBox;
        EXPECT_EQ(createThumbnail(width, height, texture, c.path, nullptr, 0), c.expected) << c.name;
    }
    // The log must name the file in quotes, since the return code is the same for each of these
    // failures.
    EXPECT_NE(logText().find("createThumbnail: Error reading JPEG parameters: \"" + text + "\""), std::string::npos);
}

TEST_F(ImageSurfaces, PhotoSourcesAreLocalJpegFilesOrWebAddresses)
{
    Bytes bytes;
    std::string error;
    // A local path needs no network, so the slot number 0 is passed although this test never
    // starts the network.
    EXPECT_EQ(readPhotoSource(surfacesPhotoPath("quadrants-o6.jpg"), 0, bytes, error), PhotoSource::Read);
    EXPECT_EQ(readExifOrientation(bytes), 6);
    // The name ends as a photo's should but the content is HTML, so accepting by ending alone
    // would let it through.
    const std::string text = dir.file("page.jpg");
    std::ofstream(text) << "<html>";
    // On the first round bytes still holds the photo read above, so finding it empty shows that a
    // refusal clears earlier content.
    for (const std::string& refused : {std::string("ftp://127.0.0.1/a.jpg"), std::string("file:///etc/passwd"),
             std::string("/etc/passwd"), dir.path(), text, dir.file("missing.jpg")}) {
        // Cleared on each round, so that the message checked below must come from this call.
        error.clear();
        EXPECT_EQ(readPhotoSource(refused, 0, bytes, error), PhotoSource::Refused) << refused;
        EXPECT_TRUE(bytes.empty()) << refused;
        EXPECT_FALSE(error.empty()) << refused;
    }
    EXPECT_FALSE(readUserImageFile(surfacesPhotoPath("quadrants-o1.jpg"), 100, bytes, error)) << "over the size cap";
    EXPECT_NE(error.find("larger than 100 bytes"), std::string::npos);
}

TEST_F(ImageSurfaces, PhotosFetchedFromAServerOnLoopback)
{
    const NetworkSettings saved = networkSettings();
    // The changed copy is set before the network starts, and the saved settings go back after it
    // is shut down, so other tests find them as they were.
    NetworkSettings settings = saved;
    settings.numDownloadThreads = 1;
    setNetworkSettings(settings);
    ASSERT_TRUE(initNetwork());
    // Declared before the server, so that it outlives the handler, which refers to it.
    const std::string photo = testing_support::readFile(surfacesPhotoPath("lake-view-160x120.jpg"));
    HttpTestServer server([&](const Request& request) {
        // The addresses below contain plain blanks, and just the percent-encoded form matches
        // here. Without the encoding the request would fall through to the 404 and the fetch would
        // fail.
        if (request.target == "/trip%20photos/lake%20view.jpg")
            return Reply::ok(photo, "image/jpeg");
        if (request.target == "/page.jpg")
            return Reply::ok("<html>not a photo</html>", "text/html");
        // Ten bytes more than the download limit, enough to go past it.
        if (request.target == "/huge.jpg")
            return Reply::ok(std::string(kPhotoDownloadBytes + 10, '\xFF'), "image/jpeg");
        return Reply::status(404, "Not Found");
    });
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    Bytes bytes;
    std::string error;
    EXPECT_EQ(readPhotoSource(base + "/trip photos/lake view.jpg", foregroundSlot(), bytes, error), PhotoSource::Read)
        << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), photo);
    EXPECT_EQ(readPhotoSource("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/trip photos/lake view.jpg",
                  foregroundSlot(), bytes, error),
        PhotoSource::Read)
        << "the scheme in any case";
    // The two outcomes differ in what went wrong: Refused means the server answered but the
    // content will not do, as with a web page or an oversized file, and FetchFailed means no
    // content came, as with the 404.
    EXPECT_EQ(readPhotoSource(base + "/page.jpg", foregroundSlot(), bytes, error), PhotoSource::Refused);
    EXPECT_EQ(readPhotoSource(base + "/gone.jpg", foregroundSlot(), bytes, error), PhotoSource::FetchFailed);
    EXPECT_EQ(readPhotoSource(base + "/huge.jpg", foregroundSlot(), bytes, error), PhotoSource::Refused);
    EXPECT_EQ(
        readPhotoSource(base + "/a.jpg\r\nInjected: 1", foregroundSlot(), bytes, error), PhotoSource::FetchFailed);
    // A line break inside an address must not start a header line of its own, so the requests that
    // reached the server are looked through as well as the result.
    for (const Request& request : server.requests())
        EXPECT_FALSE(request.hasHeader("Injected"));

    // The photo page's thumbnails: a JPEG file of the asked size with the photo at its top-left.
    setPhotoPageSlot(foregroundSlot());
    const std::string out = dir.file("th_lake view.jpg");
    ASSERT_EQ(makePhotoThumbnail(base + "/trip photos/lake view.jpg", out, 200, 200), 0);
    // The thumbnail is read back from disk, so the check covers the written file. It has the full
    // size asked for although the photo is 4 by 3.
    std::optional<imaging::Image> thumbnail = imaging::loadImageFile(out);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 200);
    EXPECT_EQ(thumbnail->height, 200);
    EXPECT_GT(thumbnail->pixels[5 * 200 + 5] & 0xFF, 180u);
    // A failed fetch returns -1 and must leave no empty or partial file behind.
    EXPECT_EQ(makePhotoThumbnail(base + "/gone.jpg", dir.file("th_gone.jpg"), 200, 200), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("th_gone.jpg")));
    // The page's slot is given up while the network still runs, and the shutdown follows.
    setPhotoPageSlot(-1);
    shutdownNetwork();
    setNetworkSettings(saved);
}

TEST_F(ImageSurfaces, PngTilePixels)
{
    const std::string png =
        testing_support::readFile(testing_support::sourcePath("tests/platform/imaging/fixtures/rgb-5x3.png"));
    // The decoder looks for the PNG signature inside the bytes, so a response whose HTTP headers
    // are still in front decodes too.
    std::string wrapped = "HTTP/1.1 200 OK\r\n\r\n" + png;
    auto pixels = decodePngPixels(reinterpret_cast<const uint8_t*>(wrapped.data()), wrapped.size());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 5);
    EXPECT_EQ(pixels->channels, 3);
    // Dropping the first byte puts the letters PNG at the very start, where a search that steps
    // back one byte for the signature would read before the buffer.
    const std::string headless = png.substr(1);
    EXPECT_FALSE(decodePngPixels(reinterpret_cast<const uint8_t*>(headless.data()), headless.size()))
        << "\"PNG\" at offset 0 has no signature byte before it";
    const std::string grey =
        testing_support::readFile(testing_support::sourcePath("tests/platform/imaging/fixtures/grey-5x3.png"));
    // A grey picture gives no pixels, unlike the three-channel one above.
    EXPECT_FALSE(decodePngPixels(reinterpret_cast<const uint8_t*>(grey.data()), grey.size()));
}

TEST_F(ImageSurfaces, GifTilesAreClippedToTheirTextureAndFailuresAreFailures)
{
    const std::string gif =
        testing_support::readFile(testing_support::sourcePath("tests/platform/imaging/fixtures/interlaced-20x20.gif"));
    const auto* bytes = reinterpret_cast<const uint8_t*>(gif.data());
    std::optional<imaging::Image> decoded = imaging::decodeGif(bytes, gif.size());
    ASSERT_TRUE(decoded);
    // Smaller than the 20 x 20 picture both ways, so the copy has to stop at the texture's right
    // and bottom edges.
    gfx::TexturePtr small = gfx::Texture::create(8, 4, 1, gfx::UsageNone, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
    ASSERT_TRUE(CopyGifToSurfaceCorona(bytes, gif.size(), small.get()));
    const imaging::Image copied = gfx::surfaceToImage(*small->surfaceLevel(0));
    // The picture is clipped, not scaled, so equal coordinates must hold equal pixels though the
    // rows differ in length: (3, 2) is index 19 in the copy and 43 in the decoded picture.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(copied.pixels[static_cast<size_t>(y * 8 + x)], decoded->pixels[static_cast<size_t>(y * 20 + x)]);

    // A GIF's header and screen descriptor take 13 bytes, so the 7 left over cannot hold a
    // picture.
    const std::string cut = gif.substr(0, 20);
    EXPECT_FALSE(CopyGifToSurfaceCorona(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), small.get()));
    const std::string none = "no picture here";
    EXPECT_FALSE(CopyGifToSurfaceCorona(reinterpret_cast<const uint8_t*>(none.data()), none.size(), small.get()));
    EXPECT_FALSE(CopyGifToSurfaceCorona(bytes, gif.size(), nullptr));
    EXPECT_NE(logText().find("CopyGifToSurfaceCorona: OpenImage failed"), std::string::npos);
}

TEST_F(ImageSurfaces, TheProfilePictureSavedOrComposed)
{
    gfx::SurfacePtr target;
    // With no picture source set, the call counts as a success and writes nothing.
    EXPECT_EQ(CreateSurfaceFromBMPResource(target, dir.file("profile.png"), nullptr), 1) << "no picture: nothing";
    EXPECT_FALSE(std::filesystem::exists(dir.file("profile.png")));

    imaging::Image profile;
    profile.width = 120;
    profile.height = 40;
    profile.pixels.assign(120 * 40, 0xFF2080C0u);
    // The lambda refers to the local picture and hands out a copy on each call; TearDown clears
    // it.
    setProfilePictureSource([&] { return std::optional<imaging::Image>(profile); });
    // A file name without a surface means saving. The ending chooses the format, in capitals or
    // not.
    for (const char* name : {"profile.png", "profile.BMP", "profile.jpg"}) {
        ASSERT_EQ(CreateSurfaceFromBMPResource(target, dir.file(name), nullptr), 1) << name;
        std::optional<imaging::Image> saved = imaging::loadImageFile(dir.file(name));
        ASSERT_TRUE(saved) << name;
        EXPECT_EQ(saved->width, 120);
        EXPECT_EQ(saved->height, 40);
    }
    // An ending with no writer gives -1, a log line and no file.
    EXPECT_EQ(CreateSurfaceFromBMPResource(target, dir.file("profile.tif"), nullptr), -1)
        << "nothing is written: a failure, not a success";
    EXPECT_FALSE(std::filesystem::exists(dir.file("profile.tif")));
    EXPECT_NE(logText().find("Error saving profile to file '" + dir.file("profile.tif") + "'"), std::string::npos);

    gfx::SurfacePtr exported;
    ASSERT_TRUE(gfx::succeeded(dx.d3dDevice->createOffscreenPlainSurface(
        width(), height(), gfx::Format::X8R8G8B8, gfx::Pool::SystemMem, exported)));
    for (int y = 0; y < height(); ++y)
        std::fill_n(exported->row(y), width(), 0xFFFFFFFFu);
    // An empty name with a surface means composing: the target is made as large as the view plus
    // the 40 rows of the profile, which go below it.
    ASSERT_EQ(CreateSurfaceFromBMPResource(target, "", exported), 1);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->width(), dx.viewRect.width());
    EXPECT_EQ(target->height(), dx.viewRect.height() + 40);
    const imaging::Image composed = gfx::surfaceToImage(*target);
    // White near the top comes from the exported surface; the pixel five rows from the bottom lies
    // within the profile's 40 rows and has its colour.
    EXPECT_EQ(composed.pixels[5 * static_cast<size_t>(composed.width) + 5], 0xFFFFFFFFu);
    EXPECT_EQ(composed.pixels[(static_cast<size_t>(composed.height) - 5) * static_cast<size_t>(composed.width) + 5],
        0xFF2080C0u);
}

} // namespace
} // namespace terrakit
