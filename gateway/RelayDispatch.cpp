#include "gateway/RelayDispatch.h"

#include <QTimer>

#include "gateway/ClientSocket.h"
#include "gateway/IsdnBridge.h"
#include "gateway/Relay.h"
#include "gateway/StatusEvent.h"

namespace gateway {

CRelayDispatch::CRelayDispatch(platform::CWnd& window) : m_window(window) {
    m_dialPageTimer.setSingleShot(true);
    QObject::connect(&m_dialPageTimer, &QTimer::timeout, [this] { ShowPage(m_strDialPageUrl); });
}

intptr_t CRelayDispatch::OnCopyData(CIsdnBridge* bridge, const platform::COPYDATASTRUCT& record) {
    const auto* bytes = static_cast<const uint8_t*>(record.lpData);
    if (!bridge || !bytes || record.cbData == 0) return 0;
    switch (bytes[0]) {
        case RELAY_DATA:
            return OnDataFrame(*bridge, bytes, record.cbData);
        case RELAY_CONTROL:
            return OnCloseFrame(*bridge);
        case RELAY_STATUS:
            return OnStatusRecord(*bridge, bytes, record.cbData);
        default:
            return 0;
    }
}

bool CRelayDispatch::OnMessage(CIsdnBridge* bridge, unsigned message) {
    if (message == WM_RELAY_ON) {
        OnRelayOn(bridge);
    } else if (message == WM_RELAY_OFF) {
        OnRelayOff(bridge);
    } else {
        return false;
    }
    return true;
}

intptr_t CRelayDispatch::OnDataFrame(CIsdnBridge& bridge, const uint8_t* frame, uint32_t length) {
    CClientSocket* target = bridge.Relay().PbxDataTarget();
    if (!target || length < 2) return 0;
    // The receive thread answers the PBX only once this frame has gone to the
    // browser: that is the flow control towards the browser. The window's
    // thread does not wait for it; what the socket does not take now is
    // buffered, and the receive thread is let go when it has been taken.
    const auto* payload = reinterpret_cast<const char*>(frame + 1);
    if (target->Write(payload, length - 1)) return 1;
    if (target->Broken()) return 0;
    platform::CWnd::Reply reply = m_window.DeferReply();
    // Sent from this thread: nothing waits, the bytes follow as they drain.
    if (!reply) return 1;
    target->WhenWritten([reply](bool taken) { reply(taken ? 1 : 0); });
    return 1;
}

intptr_t CRelayDispatch::OnCloseFrame(CIsdnBridge& bridge) {
    bridge.Relay().OnPbxClose();
    return 1;
}

intptr_t CRelayDispatch::OnStatusRecord(CIsdnBridge& bridge, const uint8_t* record,
                                        uint32_t length) {
    if (length < StatusEvent{}.bytes.size()) return 0;
    const int status = StatusEvent::StatusOf(record);
    // The reporting thread stored the status before its record queued up
    // behind others; a report made meanwhile on this thread (a hang-up) may
    // have overwritten it. The records are handled in the order they were
    // made, so the one handled last holds the status that stands.
    bridge.ApplyStatusRecord({status, StatusEvent::ReasonOf(record)});
    switch (status) {
        case isdn::STATUS_READY:
        case isdn::STATUS_DISCONNECTING:
            // What the PBX still sends belongs to no browser any more; the
            // next connection may be the view's, for the status page.
            bridge.Relay().StopPbxFrames();
            StopView();
            m_window.PostMessage(WM_RELAY_OFF);
            break;
        case isdn::STATUS_DIALLING: {
            // Give the engine a moment before the dialling page is asked for,
            // without holding up the window. Relay on stops this timer: a
            // call that comes up within the delay must not have the status
            // page asked of the PBX.
            m_strDialPageUrl = bridge.StatusPageUrl();
            m_dialPageTimer.start(kDialPageDelayMs);
            break;
        }
        case isdn::STATUS_CONNECTED:
            m_window.PostMessage(WM_RELAY_ON);
            break;
        default:
            break;
    }
    return 1;
}

void CRelayDispatch::OnRelayOn(CIsdnBridge* bridge) {
    m_dialPageTimer.stop();
    StopView();
    if (!bridge) return;
    bridge->Relay().SwitchOn();
    ShowPage(bridge->RelayRootUrl());
}

void CRelayDispatch::OnRelayOff(CIsdnBridge* bridge) {
    if (!bridge) return;
    bridge->Relay().SwitchOff();
    ShowPage(bridge->StatusPageUrl());
}

void CRelayDispatch::ShowPage(const std::string& url) {
    if (platform::CPageView* view = m_window.GetActiveView()) view->ShowPage(url);
}

void CRelayDispatch::StopView() {
    if (platform::CPageView* view = m_window.GetActiveView()) view->Stop();
}

}  // namespace gateway
