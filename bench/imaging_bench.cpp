// Image decoding and encoding speed on the sizes the map uses: 256 x 256 tiles (PNG, JPEG, DXT1),
// photo thumbnails from a 1600 x 1200 JPEG, and 1920 x 1080 view exports. Inputs are made here.
#include <benchmark/benchmark.h>

#include "platform/imaging/dds_codec.h"
#include "platform/imaging/image.h"

namespace {

using imaging::FileFormat;
using imaging::Image;

// Smooth gradients with some texture, closer to map imagery than noise or flat colour.
Image makePicture(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    // Widening width before the multiplication makes the pixel count a size_t product instead of
    // an int one.
    image.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The shift binds tighter than the mask, so bits 7 to 10 of x * y disturb the low four
            // bits of the ramp. At width 256, x = 100 and y = 50 give 99 ^ 7 = 100.
            const uint32_t r = (x * 255 / width) ^ ((x * y) >> 7 & 15);
            const uint32_t g = (y * 255 / height) ^ ((x + y) & 7);
            const uint32_t b = ((x + 2 * y) * 255 / (width + 2 * height));
            // Alpha is fixed at 255, so every pixel is opaque; red, green and blue follow in
            // descending bytes.
            image.pixels[size_t(y) * width + x] = 0xFF000000 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
        }
    return image;
}

std::vector<uint8_t> encoded(const Image& image, FileFormat format)
{
    std::vector<uint8_t> bytes;
    imaging::encodeImage(image, format, bytes, 85);
    return bytes;
}

void decode(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    // The input is complete before this loop, so making and encoding the picture stays out of the
    // measured time.
    for (auto _ : state) {
        auto image = imaging::decodeImage(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(image);
    }
}

void BM_DecodePngTile(benchmark::State& state) { decode(state, encoded(makePicture(256, 256), FileFormat::Png)); }
BENCHMARK(BM_DecodePngTile);

void BM_DecodeJpegTile(benchmark::State& state) { decode(state, encoded(makePicture(256, 256), FileFormat::Jpeg)); }
BENCHMARK(BM_DecodeJpegTile);

void BM_DecodeDxt1Tile(benchmark::State& state)
{
    std::vector<uint8_t> file{'D', 'D', 'S', ' ', 124, 0, 0, 0, 0x07, 0x10, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    // Zero fill puts the next group at byte 76, where DDS keeps its pixel format; the second fill
    // ends the header at 128 (4 magic bytes plus 124).
    file.resize(76, 0);
    file.insert(file.end(), {32, 0, 0, 0, 4, 0, 0, 0, 'D', 'X', 'T', '1'});
    file.resize(128, 0);
    // DXT1 packs 4 x 4 pixels into 8 bytes, so 256 x 256 needs 64 * 64 blocks, 32,768 bytes. The
    // index varies the first three bytes: block 300 starts 44, 37, 9.
    for (int i = 0; i < 64 * 64; ++i)
        file.insert(file.end(), {uint8_t(i), uint8_t(i >> 3), uint8_t(i >> 5), 0x12, 0x1B, 0xE4, 0x4E, 0xB1});
    decode(state, file);
}
BENCHMARK(BM_DecodeDxt1Tile);

// The photo thumbnail: a 1600 x 1200 photo scaled in the DCT (Arg is the divisor).
void BM_DecodeJpegPhotoScaled(benchmark::State& state)
{
    const auto bytes = encoded(makePicture(1600, 1200), FileFormat::Jpeg);
    const int scale = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto image = imaging::decodeJpegScaled(bytes.data(), bytes.size(), scale);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_DecodeJpegPhotoScaled)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_EncodeViewExport(benchmark::State& state)
{
    const Image view = makePicture(1920, 1080);
    const auto format = static_cast<FileFormat>(state.range(0));
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        // The fourth argument is left to its default here, whereas encoded() passes 85.
        imaging::encodeImage(view, format, bytes);
        benchmark::DoNotOptimize(bytes);
    }
    // Any format other than PNG or JPEG is labelled BMP, so a newly registered one needs its own
    // branch.
    state.SetLabel(format == FileFormat::Png ? "PNG" : format == FileFormat::Jpeg ? "JPEG" : "BMP");
}
BENCHMARK(BM_EncodeViewExport)
    ->Arg(int(FileFormat::Bmp))
    ->Arg(int(FileFormat::Png))
    ->Arg(int(FileFormat::Jpeg))
    ->Unit(benchmark::kMillisecond);

} // namespace
