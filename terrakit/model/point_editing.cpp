#include "terrakit/model/point_editing.h"

namespace terrakit {

void purgeDeleted() {}

} // namespace terrakit
