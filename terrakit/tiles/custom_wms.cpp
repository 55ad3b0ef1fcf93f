/*
 * Holds the program's single custom WMS table, whose entries all start inactive.
 */
#include "terrakit/tiles/custom_wms.h"

namespace terrakit {

std::array<CustomWmsEntry, kMaxCustomWms> customWms;
int numCustomWms = 0;

} // namespace terrakit
