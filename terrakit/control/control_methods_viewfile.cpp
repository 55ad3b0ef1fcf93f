// Member body of the view-parameter file's export.
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/view/view_file_apply.h"

namespace terrakit {

int16_t CTerrakitCtrl::m_exportViewParams(const char* filename, int32_t width, int32_t height)
{
    return static_cast<int16_t>(exportViewParams(filename ? filename : "", width, height));
}

} // namespace terrakit
