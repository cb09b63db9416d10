/*
 * Passes the headless window's messages to the relay dispatch along with the bridge. The owner's
 * status or relay-switched event fires only after the dispatch has accepted the record or message.
 */
#include "gateway/HeadlessRelay.h"

#include "gateway/StatusEvent.h"

namespace gateway {

// The window is registered before the bridge is built, because the bridge's constructor looks up
// the main window to show the status page.
CHeadlessRelay::CHeadlessRelay(BridgeParts parts, Events events) : m_events(std::move(events)) {
    m_app.SetMainWindow(this);
    m_pBridge = std::make_unique<CIsdnBridge>(&m_app, std::move(parts));
}

CHeadlessRelay::~CHeadlessRelay() {
    ClosePort();
    m_app.SetMainWindow(nullptr);
    m_pBridge.reset();
}

intptr_t CHeadlessRelay::OnCopyData(const platform::COPYDATASTRUCT& record) {
    const intptr_t result = m_relay.OnCopyData(m_pBridge.get(), record);
    const auto* bytes = static_cast<const uint8_t*>(record.lpData);
    if (m_events.status && result != 0 && bytes[0] == RELAY_STATUS) {
        m_events.status({StatusEvent::StatusOf(bytes), StatusEvent::ReasonOf(bytes)});
    }
    return result;
}

void CHeadlessRelay::OnMessage(unsigned message) {
    if (!m_relay.OnMessage(m_pBridge.get(), message)) return;
    if (m_events.relaySwitched) m_events.relaySwitched(message == CRelayDispatch::WM_RELAY_ON);
}

}  // namespace gateway
