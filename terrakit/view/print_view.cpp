/*
 * Prints the 2-D map by painting a frame, copying it out of the back buffer and handing the pixels
 * to the host together with the page rectangle they fill. printView asks the host for the page
 * size before it paints, so a handle without a page costs no frame. printPageRect then fits the
 * picture to that page without changing its proportions.
 */
#include "terrakit/view/print_view.h"

#include <vector>

#include "platform/gfx/image_io.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

gfx::Rect printPageRect(int w, int h, int pageWidth, int pageHeight)
{
    // Both pixels come off the right and bottom; a side that is filled still starts at 0.
    const int width = pageWidth - 2, height = pageHeight - 2;
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return {0, 0, 0, 0};
    const double pictureAspect = static_cast<double>(w) / h, pageAspect = static_cast<double>(width) / height;
    if (pageAspect < pictureAspect) {
        // An 800 x 600 picture on a 602 x 1002 page spans 600 x 450, and the 550 rows left over
        // are split to give top 275 and bottom 725.
        const int spanned = static_cast<int>(static_cast<double>(width) * h / w);
        const int top = (height - spanned) / 2;
        return {0, top, width, top + spanned};
    }
    if (pageAspect > pictureAspect) {
        const int spanned = static_cast<int>(static_cast<double>(height) * w / h);
        const int left = (width - spanned) / 2;
        return {left, 0, left + spanned, height};
    }
    return {0, 0, width, height};
}

int printView(intptr_t printer)
{
    if (currentViewMode() != ViewMode::Map2d) {
        hostMessageBox("Sorry, printing 3D views hasn't been implemented yet.  Try Exporting your view to a jpeg or "
                       "BMP, then printing using an image viewer.  Look for 3D print in future versions!",
            MB_ICONERROR);
        return -1;
    }
    HostServices* host = hostServices();
    int pageWidth = 0, pageHeight = 0;
    if (!host || !host->printablePage(printer, pageWidth, pageHeight)) {
        logText("printView: no printer page\n");
        return -1;
    }
    Paint(0);
    imaging::Image picture;
    {
        // The lock covers the copy of the back buffer and is released before the host prints, so a
        // slow printer does not hold up the scene.
        EngineGuard lock(sceneLock);
        if (!dx.backBuffer)
            return -1;
        picture = gfx::surfaceToImage(*dx.backBuffer);
    }
    const gfx::Rect page = printPageRect(picture.width, picture.height, pageWidth, pageHeight);
    if (!host->printPicture(
            printer, picture.pixels, picture.width, picture.height, page.left, page.top, page.right, page.bottom)) {
        logText("printView: the printer refused the picture\n");
        return -1;
    }
    return 0;
}

} // namespace terrakit
