#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "gateway/HeadlessRelay.h"
#include "isdn/CallControl.h"

namespace call {

// The payload bytes that crossed the line each way: the data frames' bytes
// after their type byte, as the HTTP client and the PBX sent them.
struct LineTraffic {
    std::atomic<uint64_t> toPbx{0};    // sender thread
    std::atomic<uint64_t> fromPbx{0};  // event loop's thread
};

// The connection control with the bytes it sent counted; everything else is
// the real control's.
class CCountingControl final : public isdn::CCallControl {
public:
    CCountingControl(std::unique_ptr<isdn::CCallControl> control, LineTraffic& traffic)
        : m_pControl(std::move(control)), m_traffic(traffic) {}

    int StartCapi() override { return m_pControl->StartCapi(); }
    bool Connect(const char* number, const char* ownMsn) override {
        return m_pControl->Connect(number, ownMsn);
    }
    bool Hangup() override { return m_pControl->Hangup(); }
    uint32_t SendData(int32_t length, isdn::Block block) override;

private:
    std::unique_ptr<isdn::CCallControl> m_pControl;
    LineTraffic& m_traffic;
};

// The headless relay with the bytes from the PBX counted.
class CCountingRelay final : public gateway::CHeadlessRelay {
public:
    CCountingRelay(gateway::BridgeParts parts, Events events, LineTraffic& traffic)
        : CHeadlessRelay(std::move(parts), std::move(events)), m_traffic(traffic) {}

protected:
    intptr_t OnCopyData(const platform::COPYDATASTRUCT& record) override;

private:
    LineTraffic& m_traffic;
};

// The bridge's parts with the control counted.
gateway::BridgeParts CountingParts(gateway::BridgeParts parts, LineTraffic& traffic);

}  // namespace call
