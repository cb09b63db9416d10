#include "app/BridgeCallLine.h"

#include "gateway/IsdnBridge.h"

namespace app {

void CBridgeCallLine::SetBridge(gateway::CIsdnBridge* bridge) {
    m_pBridge = bridge;
    NoteStatusChange();
}

std::optional<int> CBridgeCallLine::Status() const {
    if (!m_pBridge) return std::nullopt;
    return m_pBridge->Report().status;
}

std::optional<DialTarget> CBridgeCallLine::Dialled() const {
    if (!m_pBridge || !m_pBridge->HasDialled()) return std::nullopt;
    return DialTarget{m_pBridge->Number(), m_pBridge->OwnMsn()};
}

// A dial changes what F9 dials next, and clears the last call's reason,
// whether or not it starts; neither comes with a record.
bool CBridgeCallLine::StartCall(const DialTarget& target) {
    if (!m_pBridge) return false;
    const bool started = m_pBridge->StartCall(target.number.c_str(), target.ownMsn.c_str());
    NoteStatusChange();
    return started;
}

}  // namespace app
