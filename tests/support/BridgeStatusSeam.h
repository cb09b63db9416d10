#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "gateway/IsdnBridge.h"

namespace testsupport {

// Puts a bridge into a call status without a call and without a record to
// the main window, for tests of what the status bar and the status page show.
class CBridgeStatusSeam {
public:
    static void SetReport(gateway::CIsdnBridge& bridge, int status, uint16_t reason = 0) {
        bridge.m_Report.Store({status, reason});
    }
    static void SetNumber(gateway::CIsdnBridge& bridge, std::string number) {
        bridge.m_strNumber = std::move(number);
    }
    static void SetCallEnd(gateway::CIsdnBridge& bridge, const isdn::CallEnd& end) {
        std::lock_guard guard(bridge.m_EndLock);
        bridge.m_LastEnd = end;
    }
};

}  // namespace testsupport
