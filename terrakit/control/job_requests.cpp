/*
 * Defines the single shared slot through which each worker job receives its parameters.
 */
#include "terrakit/control/job_requests.h"

namespace terrakit {

JobSlot<NetworkJob> networkJob;
JobSlot<SpotJob> spotJob;
JobSlot<AgentJob> agentJob;

} // namespace terrakit
