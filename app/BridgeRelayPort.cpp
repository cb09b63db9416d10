/*
 * Reads the relay port from the bridge. While no relay is active, the call number is empty and the
 * serial is 0.
 */
#include "app/BridgeRelayPort.h"

#include "gateway/IsdnBridge.h"

namespace app {

unsigned CBridgeRelayPort::ListeningPort() const {
    return m_bridge.ListeningPort();
}

std::string CBridgeRelayPort::CallNumber() const {
    return m_bridge.RelayActive() ? m_bridge.Number() : std::string();
}

std::uint64_t CBridgeRelayPort::CallSerial() const {
    return m_bridge.RelayActive() ? m_bridge.CallSerial() : 0;
}

}  // namespace app
