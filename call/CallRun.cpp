#include "call/CallRun.h"

#include <signal.h>

#include <cstdlib>

#include "call/ExitStatus.h"
#include "isdn/CallEnd.h"
#include "isdn/CallOwner.h"
#include "isdn/CallReasons.h"

namespace call {
namespace {

// A proxy would reach its own loopback, not this one: the relay's address
// is kept from every proxy, in the variable's both spellings.
std::string WithoutProxy(const char* variable) {
    const char* value = std::getenv(variable);
    std::string list = value ? value : "";
    if (!list.empty()) list += ",";
    return list + "localhost,127.0.0.1";
}

}  // namespace

CCallRun::CCallRun(Setup setup, gateway::BridgeParts parts, const CProgress& progress,
                   std::function<void(int status)> finished)
    : m_setup(std::move(setup)), m_progress(progress), m_finished(std::move(finished)) {
    gateway::CHeadlessRelay::Events events;
    events.status = [this](const isdn::CallReport& report) { OnStatus(report); };
    events.relaySwitched = [this](bool on) { OnRelaySwitched(on); };
    m_pRelay = std::make_unique<CCountingRelay>(CountingParts(std::move(parts), m_traffic),
                                                std::move(events), m_traffic);
    for (QTimer* timer : {&m_timeout, &m_killTimer, &m_clearBound}) timer->setSingleShot(true);
    QObject::connect(&m_timeout, &QTimer::timeout, [this] { Stop(ExitStatus::kTimeout, SIGTERM); });
    QObject::connect(&m_killTimer, &QTimer::timeout, [this] {
        if (!m_command || m_command->Ended()) return;
        m_progress.Step("Der Befehl hat sich nicht beendet; er wird mit SIGKILL beendet.");
        m_command->Signal(SIGKILL);
    });
    QObject::connect(&m_clearBound, &QTimer::timeout, [this] {
        m_progress.Error("Die Anlage hat das Trennen nicht bestätigt; quorbel-call endet ohne.");
        Finish(m_stopStatus.value_or(m_commandStatus.value_or(ExitStatus::kCallFailed)));
    });
}

CCallRun::~CCallRun() {
    // COMMAND never outlives the call it was given.
    if (m_command && !m_command->Reap()) m_command->Signal(SIGKILL);
}

void CCallRun::Start() {
    if (m_setup.timeout) m_timeout.start(*m_setup.timeout);
    gateway::CIsdnBridge& bridge = m_pRelay->Bridge();
    if (bridge.Report().status == isdn::STATUS_ERROR) {
        m_progress.Error(
            "Keine CAPI-Schnittstelle: libcapi20.so.3 fehlt oder kein CAPI-Server ist "
            "eingerichtet (QUORBEL_CAPI=rcapi:HOST:PORT, ~/.capi20rc oder /etc/capi20.conf).");
        Finish(ExitStatus::kNoCapi);
        return;
    }
    m_bStartingCall = true;
    const bool started = bridge.StartCall(m_setup.number.c_str(), m_setup.ownMsn.c_str());
    m_bStartingCall = false;
    if (!started) {
        m_progress.Error(
            "Wahl nicht möglich, der CAPI-Server hat die Anmeldung oder den "
            "Wahlauftrag abgelehnt: " +
            CProgress::ReasonText(bridge.Report().reason));
        Finish(ExitStatus::kNoCapi);
    }
}

void CCallRun::OnStatus(const isdn::CallReport& report) {
    if (m_phase == Phase::Done) return;
    switch (report.status) {
        case isdn::STATUS_DIALLING: {
            std::string line = m_pRelay->Bridge().StatusText(report);
            if (!m_setup.ownMsn.empty()) line += " (eigene MSN " + m_setup.ownMsn + ")";
            m_progress.Step(line);
            break;
        }
        case isdn::STATUS_CONNECTED:
            m_upSince = std::chrono::steady_clock::now();
            break;
        case isdn::STATUS_READY:
            // A dial that cannot start is told when StartCall returns.
            if (!m_bStartingCall) OnCallOver(report.reason);
            break;
        default:
            break;
    }
}

void CCallRun::OnRelaySwitched(bool on) {
    if (on && m_phase == Phase::Dialling && !m_stopStatus && !m_bCallOver) StartCommand();
}

void CCallRun::OnCallOver(uint16_t reason) {
    if (m_bCallOver) return;
    m_bCallOver = true;
    m_clearBound.stop();
    if (!m_upSince) {
        if (m_stopStatus) {
            m_progress.Step(CProgress::ClearedLine(EndedBy::Self, reason));
            Finish(*m_stopStatus);
            return;
        }
        m_progress.Error(CProgress::FailedDialLine(reason));
        // The report's reason stands also for an end that names no cause.
        Finish(StatusForFailedDial({m_pRelay->Bridge().LastCallEnd().cause, reason, false}));
        return;
    }
    m_progress.Step(CProgress::ClearedLine(WhoEnded(), reason));
    m_progress.Step(CProgress::TrafficLine(m_traffic.fromPbx, m_traffic.toPbx,
                                           std::chrono::steady_clock::now() - *m_upSince));
    // COMMAND's client sees its exchange cut; the run ends with COMMAND.
    if (m_phase == Phase::Running) return;
    Finish(m_stopStatus.value_or(m_commandStatus.value_or(ExitStatus::kCallFailed)));
}

EndedBy CCallRun::WhoEnded() {
    // The bridge knows who cleared: this run, its idle time, the control for
    // a protocol fault, the loss of the CAPI server, or the far side.
    if (m_bHangingUp) return EndedBy::Self;
    switch (m_pRelay->Bridge().LastCallEnd().cause) {
        case isdn::CallEndCause::OwnHangup:
            return EndedBy::Self;
        case isdn::CallEndCause::IdleHangup:
            return EndedBy::IdleTime;
        case isdn::CallEndCause::ProtocolFault:
            return EndedBy::ProtocolFault;
        case isdn::CallEndCause::LinkLost:
            return EndedBy::CapiLink;
        case isdn::CallEndCause::None:
        case isdn::CallEndCause::FarEnd:
            break;
    }
    return EndedBy::FarEnd;
}

void CCallRun::StartCommand() {
    const unsigned port = m_pRelay->Port();
    const std::string url = "http://localhost:" + std::to_string(port);
    CChildCommand::Launch launch;
    launch.path = m_setup.commandPath;
    for (const std::string& arg : m_setup.command) launch.argv.push_back(WithUrl(arg, url));
    launch.environment = {{"QUORBEL_URL", url},
                          {"QUORBEL_PORT", std::to_string(port)},
                          {"QUORBEL_NUMBER", m_setup.number},
                          {"no_proxy", WithoutProxy("no_proxy")},
                          {"NO_PROXY", WithoutProxy("NO_PROXY")}};
    launch.inherited = m_setup.inherited;
    m_progress.Step(m_pRelay->Bridge().StatusText({isdn::STATUS_CONNECTED, 0}) + ", " + url);
    int failure = 0;
    m_command = CChildCommand::Start(launch, failure);
    if (!m_command) {
        m_progress.Error("Der Befehl " + m_setup.command.front() + " ließ sich nicht starten.");
        m_commandStatus = failure;
        m_timeout.stop();
        m_phase = Phase::Clearing;
        HangUp();
        return;
    }
    m_phase = Phase::Running;
}

void CCallRun::OnSignal(int signal, bool fromTerminal) {
    if (signal == SIGCHLD) {
        if (m_command && !m_command->Ended() && m_command->Reap()) OnCommandEnded();
        return;
    }
    const int status = signal == SIGINT ? ExitStatus::kInterrupted : ExitStatus::kTerminated;
    // Ctrl+C at a terminal has reached COMMAND with its process group
    // already; a second one must not make it twice.
    Stop(status, signal == SIGINT && fromTerminal ? 0 : signal);
}

void CCallRun::OnCommandEnded() {
    // The bound covers the dial and COMMAND: the hang-up after it is not
    // COMMAND's time running out.
    m_timeout.stop();
    m_killTimer.stop();
    m_commandStatus = CChildCommand::ExitStatusOf(*m_command->Reap());
    m_phase = Phase::Clearing;
    if (m_bCallOver) {
        Finish(m_stopStatus.value_or(*m_commandStatus));
        return;
    }
    HangUp();
}

// The first stop ends COMMAND with the signal (0: it has it already) and
// allows it the kill delay; a second stop does not wait any longer.
void CCallRun::Stop(int status, int signal) {
    if (m_phase == Phase::Done) return;
    const bool again = m_stopStatus.has_value();
    if (!again) m_stopStatus = status;
    m_timeout.stop();
    switch (m_phase) {
        case Phase::Dialling:
            if (!again) HangUp();
            break;
        case Phase::Running:
            if (again) {
                m_command->Signal(SIGKILL);
            } else {
                if (signal != 0) m_command->Signal(signal);
                m_killTimer.start(m_setup.killAfter);
            }
            break;
        default:
            break;
    }
}

void CCallRun::HangUp() {
    if (m_bCallOver) {
        Finish(m_stopStatus.value_or(m_commandStatus.value_or(ExitStatus::kCallFailed)));
        return;
    }
    m_bHangingUp = true;
    m_clearBound.start(m_setup.clearBound);
    gateway::CIsdnBridge& bridge = m_pRelay->Bridge();
    if (bridge.IsCallInProgress()) bridge.EndCall();
}

void CCallRun::Finish(int status) {
    if (m_phase == Phase::Done) return;
    m_phase = Phase::Done;
    m_timeout.stop();
    m_killTimer.stop();
    m_clearBound.stop();
    m_finished(status);
}

}  // namespace call
