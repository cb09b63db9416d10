#include "app/BridgeRelayPort.h"

#include "gateway/IsdnBridge.h"

namespace app {

unsigned CBridgeRelayPort::ListeningPort() const {
    return m_bridge.ListeningPort();
}

}  // namespace app
