#include "terrakit/master.h"

namespace terrakit {

// The map engine is not built yet: nothing is drawn and the view does not move.
int32_t Paint(uint8_t /*stampTick*/)
{
    return 0;
}


} // namespace terrakit
