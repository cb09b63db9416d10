#pragma once

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call/ChildCommand.h"
#include "call/LineTraffic.h"
#include "call/Progress.h"
#include "gateway/IsdnBridge.h"
#include "isdn/CallReport.h"

namespace call {

// One run of quorbel-call: dials, starts COMMAND once the relay is on, hangs
// up once it has ended, and ends with the exit status. Stops that come from
// outside (the time bound, SIGINT, SIGTERM) end COMMAND first and then clear
// the call in order. Lives on the event loop's thread.
class CCallRun {
public:
    struct Setup {
        std::string number;
        std::string ownMsn;
        std::string commandPath;
        std::vector<std::string> command;
        std::vector<int> inherited;
        std::optional<std::chrono::milliseconds> timeout;
        // COMMAND's time to end after SIGTERM before it gets SIGKILL.
        std::chrono::milliseconds killAfter{5000};
        // How long the clearing may take before the run ends without it.
        std::chrono::milliseconds clearBound{15000};
    };

    // finished runs once, with the exit status.
    CCallRun(Setup setup, gateway::BridgeParts parts, const CProgress& progress,
             std::function<void(int status)> finished);
    ~CCallRun();
    CCallRun(const CCallRun&) = delete;
    CCallRun& operator=(const CCallRun&) = delete;

    void Start();
    void OnSignal(int signal, bool fromTerminal);

private:
    enum class Phase { Dialling, Running, Clearing, Done };

    void OnStatus(const isdn::CallReport& report);
    void OnRelaySwitched(bool on);
    void OnCallOver(uint16_t reason);
    void StartCommand();
    void OnCommandEnded();
    void Stop(int status, int signal);
    void HangUp();
    void Finish(int status);
    EndedBy WhoEnded();

    Setup m_setup;
    const CProgress& m_progress;
    std::function<void(int)> m_finished;
    LineTraffic m_traffic;
    std::unique_ptr<CCountingRelay> m_pRelay;
    Phase m_phase = Phase::Dialling;
    bool m_bStartingCall = false;
    bool m_bCallOver = false;
    bool m_bHangingUp = false;
    std::optional<std::chrono::steady_clock::time_point> m_upSince;
    std::optional<CChildCommand> m_command;
    std::optional<int> m_commandStatus;
    std::optional<int> m_stopStatus;  // 124, 130, 143 once a stop came
    QTimer m_timeout;
    QTimer m_killTimer;
    QTimer m_clearBound;
};

}  // namespace call
