#include "app/CallRecorder.h"

#include "app/RecentNumbers.h"
#include "gateway/IsdnBridge.h"

namespace app {

void CCallRecorder::Follow(const gateway::CIsdnBridge* bridge, CRecentNumbers& list) {
    if (!bridge) return;
    const int status = bridge->Report().status;
    const bool cameUp = status == isdn::STATUS_CONNECTED && m_nLastStatus != status;
    m_nLastStatus = status;
    if (cameUp && list.Add(bridge->Number(), bridge->OwnMsn())) list.Save();
}

}  // namespace app
