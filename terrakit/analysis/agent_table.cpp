/*
 * Defines the one rider table that run and map share.
 */
#include "terrakit/analysis/agent_table.h"

namespace terrakit {

SimAgentTable simAgents;

} // namespace terrakit
