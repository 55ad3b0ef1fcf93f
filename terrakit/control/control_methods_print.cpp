// Member body of printing: the view on the page whose handle the host's printer gave.
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/view/print_view.h"

namespace terrakit {

int16_t CTerrakitCtrl::m_startprint(int32_t printer) { return static_cast<int16_t>(printView(printer)); }

} // namespace terrakit
