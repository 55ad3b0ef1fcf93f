// cairo drawing the 2-D map frame of frame_inputs.h: the 60 tiles scaled bilinearly and added
// onto a tile buffer, the buffer copied onto the frame, the 10,000-segment track stroked segment
// by segment (antialiased, 4 pixels wide) and the 100 boxed labels with six shadow copies each.
// Prints the median milliseconds of a frame:
//   peer_cairo_2d [frames, default 10] [picture.png]
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/peers/frame_inputs.h"

namespace {

// Splits a 0xAARRGGBB value into the 0 to 1 channels cairo expects, with alpha last and not
// premultiplied: 0xC0FF2020 becomes red 1.0, green and blue 32/255 = 0.125, alpha 192/255 = 0.753.
void setColour(cairo_t* cr, uint32_t argb)
{
    cairo_set_source_rgba(
        cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
}

// The caller owns the surface returned and must destroy it. RGB24 keeps each pixel in a 32-bit
// word with the top byte unused, so the 0xFFRRGGBB words go in unchanged.
cairo_surface_t* imageOf(const std::vector<uint32_t>& pixels, int width, int height)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Copied row by row because cairo picks the stride, which need not be 4 * width.
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, pixels.data() + static_cast<size_t>(y) * width, 4u * width);
    // Cairo must be told of pixels written behind its back, or it may go on using what it had
    // cached.
    cairo_surface_mark_dirty(s);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace peers;
    // Text that is not a number gives 0 from atoi; the floor of 1 keeps medianMilliseconds from
    // indexing an empty list.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<cairo_surface_t*> tiles;
    for (int i = 0; i < kTiles; ++i)
        tiles.push_back(imageOf(tilePixels(kTileSide, kTileSide, i), kTileSide, kTileSide));
    const std::vector<TrackPoint> track = trackPoints();
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kFrameWidth, kFrameHeight);
    cairo_surface_t* buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kFrameWidth, kFrameHeight);

    auto draw = [&] {
        cairo_t* cr = cairo_create(buffer);
        // SOURCE overwrites the previous frame's tiles; without this black fill the ADD below
        // would pile up from frame to frame.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
        // From here on coordinates are in unscaled tile pixels: tile 13 is placed at (768, 256)
        // and lands at (576, 180).
        cairo_scale(cr, kTileScaleX, kTileScaleY);
        for (int i = 0; i < kTiles; ++i) {
            const double x = i % kTileColumns * kTileSide, y = i / kTileColumns * kTileSide;
            cairo_set_source_surface(cr, tiles[i], x, y);
            // The filter belongs to the pattern that cairo_set_source_surface has just made, so it
            // is set again for each tile.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_rectangle(cr, x, y, kTileSide, kTileSide);
            cairo_fill(cr);
        }
        cairo_destroy(cr);

        // A new context starts with an identity matrix, so the tile scale does not carry over.
        cr = cairo_create(frame);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, buffer, 0, 0);
        cairo_paint(cr);
        // Back to blending, which the translucent track and shadows need.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

        setColour(cr, kTrackColour);
        cairo_set_line_width(cr, kTrackWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        for (size_t i = 0; i + 1 < track.size(); ++i) {
            cairo_move_to(cr, track[i].x, track[i].y);
            cairo_line_to(cr, track[i + 1].x, track[i + 1].y);
            cairo_stroke(cr);
        }

        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_font_extents_t font;
        cairo_set_font_size(cr, kLabelCellPixels);
        // The cell grows in proportion to the font size, so one measurement is enough: a cell of
        // 18.6 at size 16 gives 16 * 16 / 18.6 = 13.8.
        cairo_font_extents(cr, &font);
        // Sized by its cell, as the engine's label font is.
        cairo_set_font_size(cr, kLabelCellPixels * kLabelCellPixels / (font.ascent + font.descent));
        // Measured again, since the label height and baseline below must come from the final size.
        cairo_font_extents(cr, &font);
        for (int i = 0; i < kLabels; ++i) {
            const std::string text = labelText(i);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, text.c_str(), &extents);
            const double left = labelLeft(i), top = labelTop(i), right = left + extents.x_advance;
            const double height = font.height, middle = top + height / 2;
            // The black line is one pixel longer at each end and one pixel thicker than the white
            // one over it, which leaves a thin border. The butt caps set for the track keep the
            // ends exact.
            for (int box = 0; box < 2; ++box) {
                setColour(cr, box == 0 ? 0xFF000000u : 0xFFFFFFFFu);
                cairo_set_line_width(cr, height + (box == 0 ? 2 : 1));
                cairo_move_to(cr, left - 4 + box, middle);
                cairo_line_to(cr, right + 4 - box, middle);
                cairo_stroke(cr);
            }
            setColour(cr, kShadowColour);
            for (const auto& offset : kShadowOffsets) {
                // Cairo places text by its baseline, hence the ascent added to the top.
                cairo_move_to(cr, left + offset[0], top + offset[1] + font.ascent);
                cairo_show_text(cr, text.c_str());
            }
            setColour(cr, kLabelColour);
            cairo_move_to(cr, left, top + font.ascent);
            cairo_show_text(cr, text.c_str());
        }
        cairo_destroy(cr);
        cairo_surface_flush(frame);
    };

    const double median = medianMilliseconds(frames, draw);
    if (argc > 2)
        cairo_surface_write_to_png(frame, argv[2]);
    std::printf("%.3f\n", median);
    for (cairo_surface_t* t : tiles)
        cairo_surface_destroy(t);
    cairo_surface_destroy(buffer);
    cairo_surface_destroy(frame);
    return 0;
}
