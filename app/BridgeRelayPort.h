#pragma once

#include "app/RelayPort.h"

namespace gateway {
class CIsdnBridge;
}

namespace app {

// The relay's port as the bridge knows it.
class CBridgeRelayPort : public CRelayPort {
public:
    explicit CBridgeRelayPort(const gateway::CIsdnBridge& bridge) : m_bridge(bridge) {}

    unsigned ListeningPort() const override;
    std::string CallNumber() const override;
    std::uint64_t CallSerial() const override;

private:
    const gateway::CIsdnBridge& m_bridge;
};

}  // namespace app
