#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "capi/CapiEntryPoints.h"
#include "capi/CapiOperations.h"
#include "isdn/CallControl.h"
#include "isdn/CallOwner.h"
#include "isdn/CallReasons.h"
#include "isdn/CallTransitions.h"
#include "isdn/DataB3ReqList.h"
#include "platform/Event.h"

namespace isdn {

// The waits of the connection control. The defaults are the product's; tests
// shorten them.
struct ControlTiming {
    // How long SendData waits for the DATA_B3_CONF of its block.
    uint32_t confirmWaitMs = 2500;
    // Between DISCONNECT_B3_REQ and DISCONNECT_REQ of a hang-up, so that the
    // far end can clear the call by itself first (the pause ends early when
    // it does).
    uint32_t hangupPauseMs = 200;
    // A DATA_B3_CONF can overtake the append of its block: the search waits
    // for the append, but gives up after this long, since a confirmation of a
    // block that was never sent (or already dropped) must not stop the
    // receive thread. It matches the sender's own wait.
    uint32_t confSearchLimitMs = 2500;
};

// The CAPI application of the one outgoing ISDN data call to the PBX: the
// call's state machine (see CallTransitions.h), the operations that start,
// clear and feed the call, and the hand-over of received frames to the main
// window. Handlers run on the receive thread; Connect and Hangup on the main
// thread, SendData and the idle Hangup on the bridge's sender thread.
class CCapiControl : public capi::CCapiOperations, public CCallControl {
public:
    // The reasons of the ends this control makes itself (CallReasons.h).
    static constexpr uint16_t kReasonConnectionLost = isdn::kReasonConnectionLost;
    static constexpr uint16_t kReasonProtocolError = isdn::kReasonProtocolError;

    explicit CCapiControl(CCallOwner& owner, ControlTiming timing = {});
    // Works with a table of entry points handed in (a fake library).
    CCapiControl(CCallOwner& owner, const capi::CapiEntryPoints* table, ControlTiming timing = {});
    ~CCapiControl() override;

    int StartCapi() override;
    bool Connect(const char* number, const char* ownMsn) override;
    bool Hangup() override;
    uint32_t SendData(int32_t length, Block block) override;

    CallState GetCallState() const { return m_Position.load().state; }
    uint32_t GetConnectionId() const { return m_Position.load().connectionId; }
    size_t PendingCount() const { return m_PendingList.Count(); }

    void OnConnectConf(uint16_t number, uint32_t plci, uint16_t info) override;
    void OnConnectB3Conf(uint16_t number, uint32_t ncci, uint16_t info) override;
    void OnDataB3Conf(uint16_t number, uint32_t ncci, uint16_t handle, uint16_t info) override;
    void OnConnectActiveInd(uint16_t number, uint32_t plci, const char* connectedNumber,
                            const char* connectedSubaddress) override;
    void OnConnectB3ActiveInd(uint16_t number, uint32_t ncci) override;
    void OnDisconnectInd(uint16_t number, uint32_t plci, uint16_t reason) override;
    void OnDataB3Ind(uint16_t number, uint32_t ncci, const uint8_t* data, uint16_t length,
                     uint16_t handle, uint16_t flags) override;
    void OnOversizedDataB3Ind(uint16_t number, uint32_t ncci, uint16_t length,
                              uint16_t handle) override;
    void OnUnreadableInd(uint16_t number, uint8_t command) override;
    void OnConnectionLost() override;
    void OnFrameRefused() override;

private:
    // Connection identifier while CAPI has given the call none.
    static constexpr uint32_t kNoConnection = 1;

    // The call state together with the identifier CAPI gave the call, read
    // and written as one value, so that an event the table refuses cannot
    // change the identifier either.
    struct Position {
        CallState state;
        uint32_t connectionId;
    };
    // How a move changes the identifier: a new value, or the old one with
    // only the bits of `keepMask` kept. Idle always has none.
    struct IdChange {
        std::optional<uint32_t> value;
        uint32_t keepMask = 0xFFFFFFFF;
    };

    // Applies the event through the transition table; the position it left,
    // or nothing when the event has no effect in the current state.
    std::optional<Position> Move(CallEvent event);
    std::optional<Position> Move(CallEvent event, IdChange id);
    bool ClearB3();
    void SendDisconnect();
    void ClearForProtocolError();
    void EndWithoutIndication(uint16_t reason, CallEndCause cause);
    // cause None: whoever asked for the clearing, or else the far end.
    void EndCall(uint16_t reason, CallEndCause cause = CallEndCause::None);
    void HandOver(const uint8_t* frame, uint16_t length);
    void Report(int status, uint16_t reason);
    void ReportFromHandler(int status, uint16_t reason);

    CDataB3ReqList m_PendingList;
    CCallOwner* const m_pOwner;
    std::atomic<Position> m_Position{Position{CallState::Idle, kNoConnection}};
    // Set when a DATA_B3_CONF has been matched.
    platform::CEvent m_ConfirmEvent{false, false};
    // Set when a call ends; cuts the pause of a hang-up short.
    platform::CEvent m_CallEndedEvent{true, false};
    // Set when this side clears the call for a protocol error: the end of
    // the call is reported with it instead of the far end's reason.
    std::atomic<uint16_t> m_wOwnReason{0};
    // Why this side asked for the clearing of the call, if it did: the end
    // of the call is reported as its own, not the far end's.
    std::atomic<CallEndCause> m_OwnEnd{CallEndCause::None};
    const ControlTiming m_Timing;
    // One hang-up at a time: the window's and the sender's idle time-out may
    // ask at once, and the second one finds the call being cleared already.
    std::mutex m_HangupLock;
    // Held while a request of the call is decided and put, so that no request
    // can follow the DISCONNECT_REQ of its call.
    std::mutex m_RequestLock;
    // Held by Connect from its CONNECT_REQ until "dialling" is reported, so
    // that no report of the receive thread about that call can precede it.
    std::mutex m_DialLock;
};

}  // namespace isdn
