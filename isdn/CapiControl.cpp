#include "isdn/CapiControl.h"

#include <chrono>
#include <utility>

#include "isdn/RelayFrame.h"
#include "platform/Window.h"

namespace isdn {
namespace {

// Calling party subaddress: user-specified, even number of digits, D4 00 00.
// The PBX recognises its service connections by it.
constexpr uint8_t kCallingSubaddress[] = {0x04, 0xA0, 0xD4, 0x00, 0x00};
// B1 64 kbit/s HDLC, B2 X.75 SLP, B3 transparent, every configuration empty
// so that CAPI's defaults apply.
constexpr uint8_t kBProtocol[] = {0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr uint32_t kPlciMask = 0xFFFF;
constexpr uintptr_t kRelayRecord = 1;

}  // namespace

CCapiControl::CCapiControl(CCallOwner& owner, ControlTiming timing)
    : m_pOwner(&owner), m_Timing(timing) {}

CCapiControl::CCapiControl(CCallOwner& owner, const capi::CapiEntryPoints* table,
                           ControlTiming timing)
    : capi::CCapiOperations(table), m_pOwner(&owner), m_Timing(timing) {}

// The receive thread must be gone before the members its handlers use are.
CCapiControl::~CCapiControl() {
    StopCapi();
    // The handlers use this object's members: no receive thread may still
    // run one when they go.
    EndReceiveThreads();
    m_PendingList.Clear();
}

// A registration that fails ends the dial before it began; the user learns
// why from the status, with the CAPI result as its reason.
int CCapiControl::StartCapi() {
    if (capi::CCapiOperations::StartCapi() == 0) return 0;
    Report(STATUS_READY, static_cast<uint16_t>(m_dwLastResult.load()));
    return 1;
}

std::optional<CCapiControl::Position> CCapiControl::Move(CallEvent event) {
    return Move(event, IdChange{});
}

std::optional<CCapiControl::Position> CCapiControl::Move(CallEvent event, IdChange id) {
    Position current = m_Position.load();
    for (;;) {
        const std::optional<CallState> next = NextCallState(current.state, event);
        if (!next) return std::nullopt;
        Position moved{*next, id.value.value_or(current.connectionId & id.keepMask)};
        if (*next == CallState::Idle) moved.connectionId = kNoConnection;
        if (m_Position.compare_exchange_weak(current, moved)) return current;
    }
}

void CCapiControl::Report(int status, uint16_t reason) {
    m_pOwner->NotifyStatus(status, reason);
}

// Waits until a Connect that has put its request has also reported it.
void CCapiControl::ReportFromHandler(int status, uint16_t reason) {
    { std::lock_guard barrier(m_DialLock); }
    Report(status, reason);
}

// ------------------------------------------------------------ call set-up

bool CCapiControl::Connect(const char* number, const char* ownMsn) {
    std::lock_guard dialling(m_DialLock);
    // The state moves before the request goes out: its confirmation may be
    // handled before ConnectReq has even returned.
    if (!Move(CallEvent::Dial)) {
        Report(STATUS_READY, 0);
        return false;
    }
    m_wOwnReason = 0;
    m_OwnEnd = CallEndCause::None;
    if (ConnectReq(number, ownMsn, kCallingSubaddress, kBProtocol) == 0) {
        Move(CallEvent::DialRefused);
        Report(STATUS_READY, static_cast<uint16_t>(m_dwLastResult.load()));
        return false;
    }
    Report(STATUS_DIALLING, 0);
    return true;
}

void CCapiControl::OnConnectConf(uint16_t, uint32_t plci, uint16_t info) {
    if (info != 0) {
        if (Move(CallEvent::ConnectConfFail)) EndCall(info);
        return;
    }
    // The PLCI is kept so that a hang-up before CONNECT_ACTIVE_IND reaches
    // this call; a confirmation the table refuses changes nothing.
    const std::optional<Position> left = Move(CallEvent::ConnectConfOk, {plci});
    // A hang-up came before this confirmation and left the clearing to it.
    if (left && left->state == CallState::DisconnectRequested) DisconnectReq(plci);
}

void CCapiControl::OnConnectActiveInd(uint16_t number, uint32_t plci, const char*, const char*) {
    ConnectActiveResp(number, plci);
    // Being cleared already, or no call of ours: the answer is all.
    if (!Move(CallEvent::ActiveInd, {plci})) return;
    ReportFromHandler(STATUS_CONNECTING, 0);
    std::lock_guard requests(m_RequestLock);
    // A hang-up while the report was being handled has asked for the clearing
    // already: no request of this call may follow its DISCONNECT_REQ.
    if (GetCallState() != CallState::Requesting) return;
    ConnectB3Req(plci);
    // Also when the put was refused: the clearing that follows ends the call.
    Move(CallEvent::B3Requested);
}

void CCapiControl::OnConnectB3Conf(uint16_t, uint32_t ncci, uint16_t info) {
    if (info == 0) {
        Move(CallEvent::B3ConfOk);
        return;
    }
    std::lock_guard requests(m_RequestLock);
    if (!Move(CallEvent::B3ConfFail)) return;
    // The DISCONNECT_IND that follows reports the end of the call. CAPI
    // knows the physical connection by the PLCI, the low word of the NCCI.
    if (Move(CallEvent::Clear)) DisconnectReq(ncci & kPlciMask);
}

void CCapiControl::OnConnectB3ActiveInd(uint16_t, uint32_t ncci) {
    ConnectB3ActiveResp(ncci);
    if (!Move(CallEvent::B3ActiveInd, {ncci})) return;
    ReportFromHandler(STATUS_CONNECTED, 0);
}

// ---------------------------------------------------------- end of the call

void CCapiControl::OnDisconnectInd(uint16_t, uint32_t plci, uint16_t reason) {
    DisconnectResp(plci);
    Move(CallEvent::DisconnectInd);
    EndCall(reason);
}

// The connection to CAPI is gone: no DISCONNECT_IND will come, so the call
// ends here as if one had.
void CCapiControl::OnConnectionLost() {
    EndWithoutIndication(kReasonConnectionLost, CallEndCause::LinkLost);
}

// The far end sent a frame the library could not have read safely, and the
// connection to it has been cut before it did.
void CCapiControl::OnFrameRefused() {
    m_wOwnReason = kReasonProtocolError;
    EndWithoutIndication(kReasonProtocolError, CallEndCause::ProtocolFault);
}

void CCapiControl::EndWithoutIndication(uint16_t reason, CallEndCause cause) {
    const std::optional<Position> left = Move(CallEvent::ConnectionLost);
    if (left && left->state != CallState::Idle) {
        EndCall(reason, cause);
    } else {
        m_wOwnReason = 0;
        m_OwnEnd = CallEndCause::None;
        capi::CCapiOperations::OnConnectionLost();
    }
}

// Runs on the receive thread once the state is Idle. The release does not
// wait: the receive loop ends by itself after this handler.
void CCapiControl::EndCall(uint16_t reason, CallEndCause cause) {
    CapiRelease();
    // The released application confirms nothing any more: free its blocks and
    // let a waiting sender go.
    m_PendingList.Clear();
    m_ConfirmEvent.Set();
    m_CallEndedEvent.Set();
    const uint16_t own = m_wOwnReason.exchange(0);
    const CallEndCause asked = m_OwnEnd.exchange(CallEndCause::None);
    if (cause == CallEndCause::None)
        cause = asked != CallEndCause::None ? asked : CallEndCause::FarEnd;
    { std::lock_guard barrier(m_DialLock); }
    m_pOwner->NotifyCallEnd(cause, own != 0 ? own : reason);
}

bool CCapiControl::Hangup() {
    std::unique_lock single(m_HangupLock, std::try_to_lock);
    // Another hang-up is clearing the call already.
    if (!single.owns_lock()) return true;
    const CallState state = GetCallState();
    if (state == CallState::Idle || state == CallState::DisconnectRequested) return true;
    // A clearing for a fault asked for first keeps its cause.
    CallEndCause none = CallEndCause::None;
    m_OwnEnd.compare_exchange_strong(none, CallEndCause::OwnHangup);
    Report(STATUS_DISCONNECTING, 0);
    m_CallEndedEvent.Reset();
    if (ClearB3()) {
        m_CallEndedEvent.Wait(m_Timing.hangupPauseMs);
        // The far end may have cleared the call meanwhile.
        const CallState now = GetCallState();
        if (now == CallState::Idle || now == CallState::DisconnectRequested) return true;
    }
    SendDisconnect();
    return true;
}

// DISCONNECT_B3_REQ for the call's NCCI (or, during the B3 set-up, its PLCI);
// from then on the identifier is the PLCI, the low word of the NCCI.
bool CCapiControl::ClearB3() {
    std::lock_guard requests(m_RequestLock);
    const std::optional<Position> left = Move(CallEvent::ClearB3, {std::nullopt, kPlciMask});
    if (!left) return false;
    DisconnectB3Req(left->connectionId);
    return true;
}

// The state moves before the request goes out, so that a DISCONNECT_IND that
// answers it at once is not overwritten.
void CCapiControl::SendDisconnect() {
    std::lock_guard requests(m_RequestLock);
    const std::optional<Position> left = Move(CallEvent::Clear);
    if (!left) return;
    // Before CONNECT_CONF the call has no PLCI yet; the confirmation clears it.
    if (left->state == CallState::ConnectRequested) return;
    DisconnectReq(left->connectionId & kPlciMask);
}

// Runs on the receive thread, which must stay free for the DISCONNECT_IND:
// the physical connection is cleared at once, which ends its B3 connection
// with it. The end of the call is reported with the protocol error.
void CCapiControl::ClearForProtocolError() {
    if (GetCallState() == CallState::Idle) return;
    m_wOwnReason = kReasonProtocolError;
    m_OwnEnd = CallEndCause::ProtocolFault;
    const bool cleared = [this] {
        std::lock_guard requests(m_RequestLock);
        const std::optional<Position> left = Move(CallEvent::Clear);
        if (!left) return false;
        if (left->state != CallState::ConnectRequested) {
            DisconnectReq(left->connectionId & kPlciMask);
        }
        return true;
    }();
    if (cleared) ReportFromHandler(STATUS_DISCONNECTING, 0);
}

void CCapiControl::OnUnreadableInd(uint16_t, uint8_t) {
    ClearForProtocolError();
}

// ----------------------------------------------------------------- B3 data

void CCapiControl::OnDataB3Ind(uint16_t, uint32_t ncci, const uint8_t* data, uint16_t length,
                               uint16_t handle, uint16_t) {
    m_pOwner->NoteReceived();
    if (data != nullptr && length > 0) HandOver(data, length);
    // Exactly once per indication, and only after the window is done with the
    // frame: the block belongs to the library, which aborts on a second answer.
    DataB3Resp(ncci, handle);
}

// A block larger than the registration allows is answered once and never
// handed on; the call is cleared.
void CCapiControl::OnOversizedDataB3Ind(uint16_t, uint32_t ncci, uint16_t, uint16_t handle) {
    DataB3Resp(ncci, handle);
    ClearForProtocolError();
}

void CCapiControl::HandOver(const uint8_t* frame, uint16_t length) {
    if (frame[0] != RELAY_DATA && frame[0] != RELAY_CONTROL) return;
    platform::CWnd* window = m_pOwner->MainWindow();
    if (window == nullptr) return;
    window->SendCopyData({kRelayRecord, length, frame});
}

uint32_t CCapiControl::SendData(int32_t length, Block block) {
    if (!block || length < 1 || static_cast<size_t>(length) > kMaxFrameLength) return 0;
    m_ConfirmEvent.Reset();
    uint16_t number = 0;
    {
        // No block may follow the DISCONNECT_B3_REQ of a hang-up.
        std::lock_guard requests(m_RequestLock);
        const Position position = m_Position.load();
        if (position.state != CallState::Connected) return 0;
        number = DataB3Req(position.connectionId, block.get(), static_cast<uint16_t>(length));
    }
    // A refused block is lost; the wait still paces the sender.
    if (number != 0) {
        m_PendingList.Append(number, std::move(block));
        // The call ended before the append: its clearing has already emptied
        // the list, and no confirmation will come for this block.
        if (GetCallState() != CallState::Connected) m_PendingList.FindAndRemove(number);
    }
    block.reset();
    m_ConfirmEvent.Wait(m_Timing.confirmWaitMs);
    return static_cast<uint32_t>(length);
}

void CCapiControl::OnDataB3Conf(uint16_t number, uint32_t, uint16_t, uint16_t) {
    // The Info is not looked at: a refused block is not sent again either.
    if (!m_PendingList.WaitAndRemove(number, m_Timing.confSearchLimitMs)) return;
    m_ConfirmEvent.Set();
}

}  // namespace isdn
