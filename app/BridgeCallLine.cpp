#include "app/BridgeCallLine.h"

#include "gateway/IsdnBridge.h"

namespace app {

std::optional<int> CBridgeCallLine::Status() const {
    if (!m_pBridge) return std::nullopt;
    return m_pBridge->Report().status;
}

std::optional<DialTarget> CBridgeCallLine::Dialled() const {
    if (!m_pBridge || !m_pBridge->HasDialled()) return std::nullopt;
    return DialTarget{m_pBridge->Number(), m_pBridge->OwnMsn()};
}

bool CBridgeCallLine::StartCall(const DialTarget& target) {
    return m_pBridge && m_pBridge->StartCall(target.number.c_str(), target.ownMsn.c_str());
}

}  // namespace app
