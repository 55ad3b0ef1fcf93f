#include "terrakit/core/job_flags.h"

namespace terrakit {

JobFlags jobFlags;

} // namespace terrakit
