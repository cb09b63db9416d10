/*
 * Writes the recent list to the profile only when Add reports that the list changed.
 */
#include "app/CallRecorder.h"

#include "app/RecentNumbers.h"
#include "gateway/IsdnBridge.h"

namespace app {

bool RecordCall(const gateway::CIsdnBridge& bridge, CRecentNumbers& list) {
    if (!list.Add(bridge.Number(), bridge.OwnMsn())) return false;
    list.Save();
    return true;
}

}  // namespace app
