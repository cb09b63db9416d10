#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "platform/AsyncSocket.h"

class QTimer;

namespace gateway {

class CRelay;
class CClientSocket;

// The local listener on 127.0.0.1 with a port the system chooses. It accepts
// the connections of the user's own processes and keeps each waiting,
// notifications off, until the relay serves it; the relay serves one
// connection at a time, oldest first. Any other user's connection is closed
// at once: every local user can reach the loopback address, and what is
// behind it (the status page with the called number, the PBX's configuration)
// is the user's alone.
class CServSocket final : public platform::CAsyncSocket {
public:
    using PeerUser = std::function<std::optional<uid_t>(int socket)>;

    CServSocket(CRelay* relay, PeerUser peerUser);
    ~CServSocket() override;

    // 0 while there is no listener.
    unsigned Port() const { return m_nPort; }

    // The connections waiting to be served: the oldest (null when none
    // waits), how many wait, and all of them ended at once.
    std::unique_ptr<CClientSocket> TakeOldest();
    size_t WaitingCount() const { return m_waiting.size(); }
    void DropWaiting();

protected:
    void OnAccept(int nErrorCode) override;

private:
    void PauseAccepting();
    bool IsOwnUser(const CClientSocket& connection) const;

    CRelay* const m_pRelay;  // not owned
    PeerUser m_peerUser;
    std::deque<std::unique_ptr<CClientSocket>> m_waiting;  // oldest first
    unsigned m_nPort = 0;
    std::unique_ptr<QTimer> m_pResumeTimer;
};

}  // namespace gateway
