#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "gateway/IsdnBridge.h"
#include "gateway/RelayDispatch.h"
#include "isdn/CallReport.h"
#include "platform/WinApp.h"

namespace gateway {

// The relay as the program runs it, without a browser view: the real bridge
// and connection control, and a main window that is only a message port
// with the relay dispatch behind it. Lives on the thread that runs the event
// loop; for programs without a display and for tests.
class CHeadlessRelay : public platform::CWnd {
public:
    // What its owner hears, on the event loop's thread, each time after the
    // relay has acted on it: a status record, and the relay switched on
    // (requests reach the PBX from then on) or off.
    struct Events {
        std::function<void(const isdn::CallReport&)> status;
        std::function<void(bool on)> relaySwitched;
    };

    explicit CHeadlessRelay(BridgeParts parts, Events events = {});
    ~CHeadlessRelay() override;

    CIsdnBridge& Bridge() { return *m_pBridge; }
    bool RelayActive() const { return m_pBridge->RelayActive(); }
    int Status() const { return m_pBridge->Report().status; }
    unsigned Port() const { return m_pBridge->ListeningPort(); }

protected:
    intptr_t OnCopyData(const platform::COPYDATASTRUCT& record) override;
    void OnMessage(unsigned message) override;

private:
    platform::CWinApp m_app;
    CRelayDispatch m_relay{*this};
    std::unique_ptr<CIsdnBridge> m_pBridge;
    Events m_events;
};

}  // namespace gateway
