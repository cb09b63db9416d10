#pragma once

#include "app/CallLine.h"

namespace gateway {
class CIsdnBridge;
}

namespace app {

// The call line of the program: the bridge's call and the application's
// recent numbers. It notes the changes that it makes itself; the main window
// notes those that the bridge's records bring and those of the list.
class CBridgeCallLine : public CCallLine {
public:
    explicit CBridgeCallLine(const CRecentNumbers& recent) : m_recent(recent) {}

    // nullptr while there is none; the bridge must outlive the time it is set.
    void SetBridge(gateway::CIsdnBridge* bridge);

    std::optional<int> Status() const override;
    std::optional<DialTarget> Dialled() const override;
    bool StartCall(const DialTarget& target) override;
    const CRecentNumbers& Recent() const override { return m_recent; }

private:
    const CRecentNumbers& m_recent;
    gateway::CIsdnBridge* m_pBridge = nullptr;  // not owned
};

}  // namespace app
