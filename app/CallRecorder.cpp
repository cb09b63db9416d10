#include "app/CallRecorder.h"

#include "app/RecentNumbers.h"
#include "gateway/IsdnBridge.h"

namespace app {

void RecordCall(const gateway::CIsdnBridge& bridge, CRecentNumbers& list) {
    if (list.Add(bridge.Number(), bridge.OwnMsn())) list.Save();
}

}  // namespace app
