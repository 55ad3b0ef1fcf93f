// Printing hands the host the frame and the page rectangle it fills.
#include "terrakit/view/print_view.h"

#include "tests/support/map_engine_fixture.h"

namespace terrakit {
namespace {

// Stands in for the host's printer: it records what printView() passes and answers with a settable
// page size and result. Handle 0 is refused as having no page.
class PrintViewHost : public ScriptedHost {
public:
    int pageWidth = 4800, pageHeight = 6400;
    bool drawn = true;
    // Both callbacks add their handle, so one complete print leaves it here twice: first for the
    // page query, then for the picture.
    std::vector<intptr_t> printers;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    gfx::Rect rect;

    bool printablePage(intptr_t printer, int& w, int& h) override
    {
        printers.push_back(printer);
        w = pageWidth;
        h = pageHeight;
        return printer != 0;
    }
    bool printPicture(intptr_t printer, const std::vector<uint32_t>& picture, int w, int h, int left, int top,
        int right, int bottom) override
    {
        printers.push_back(printer);
        pixels = picture;
        width = w;
        height = h;
        rect = {left, top, right, bottom};
        return drawn;
    }
};

class PrintView : public testing::MapEngineTest {
protected:
    void SetUp() override
    {
        sink.size = {400, 300};
        MapEngineTest::SetUp();
        setHostServices(&printer);
        view.TileSet = kNoMapTileSet;
    }
    PrintViewHost printer;
};

TEST_F(PrintView, TheFrameGoesToThePageAtItsProportions)
{
    ASSERT_EQ(printView(77), 0);
    EXPECT_EQ(printer.printers, (std::vector<intptr_t>{77, 77}));
    EXPECT_EQ(printer.width, 400);
    EXPECT_EQ(printer.height, 300);
    EXPECT_EQ(printer.pixels.size(), 400u * 300u);
    // The alpha byte is forced on, so just the colour is compared.
    EXPECT_EQ(printer.pixels[0] | 0xFF000000u, 0xFFFFFFFFu) << "the map without tiles is white";
    EXPECT_EQ(printer.rect.left, 0);
    // The 4800 x 6400 page gives 4798 x 6398 to fill. At 400:300 the full width needs 4798 * 300 /
    // 400 = 3598 rows, centred from 1400 down.
    EXPECT_EQ(printer.rect.right, 4798);
    EXPECT_EQ(printer.rect.height(), 3598);
    EXPECT_EQ(printer.rect.top, (6398 - 3598) / 2);
}

TEST_F(PrintView, RefusalsAnswerMinusOne)
{
    EXPECT_EQ(printView(0), -1) << "a handle that names no page";
    // The page query now succeeds and the drawing itself fails, which must give the same answer.
    printer.drawn = false;
    EXPECT_EQ(printView(5), -1);
    view.viewMode = ViewMode::Building3d;
    EXPECT_EQ(printView(5), -1);
    // Exactly one box after three refusals: the two printer failures are silent, and the 3-D view
    // alone explains itself.
    ASSERT_EQ(printer.boxes.size(), 1u);
    EXPECT_NE(printer.boxes[0].text.find("Sorry, printing 3D views hasn't been implemented yet."), std::string::npos);
    // The view mode is shared state, so it goes back to the 2-D map for later tests.
    view.viewMode = ViewMode::Map2d;
}

} // namespace
} // namespace terrakit
