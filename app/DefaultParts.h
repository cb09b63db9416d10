#pragma once

#include "gateway/IsdnBridge.h"

namespace app {

// The bridge's parts for the real program: the CAPI library (a failed
// presence test says on stderr what was tried), the connection control, the
// ten-minute idle time-out, and the status page template: the current
// folder's, else the installed one, else the copy compiled in.
gateway::BridgeParts DefaultBridgeParts();

}  // namespace app
