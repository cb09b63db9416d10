#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AsyncSocket.h"

class QTimer;

namespace gateway {

class CIsdnBridge;
class CClientSocket;

// The local listener on 127.0.0.1 with a port the system chooses. It accepts
// the connections of the user's own processes and keeps each waiting,
// notifications off, until the bridge serves it; the bridge serves one
// connection at a time, oldest first. Any other user's connection is closed
// at once: every local user can reach the loopback address, and what is
// behind it (the status page with the called number, the PBX's configuration)
// is the user's alone.
class CServSocket final : public platform::CAsyncSocket {
public:
    using PeerUser = std::function<std::optional<uid_t>(int socket)>;

    CServSocket(CIsdnBridge* bridge, PeerUser peerUser);
    ~CServSocket() override;

    std::deque<std::unique_ptr<CClientSocket>> m_PendingSockets;  // oldest first
    unsigned m_nPort = 0;                                         // 0 while there is no listener
    std::string m_strAddress;
    CIsdnBridge* const m_pBridge;  // not owned

protected:
    void OnAccept(int nErrorCode) override;

private:
    void PauseAccepting();
    bool IsOwnUser(const CClientSocket& connection) const;

    PeerUser m_peerUser;
    std::unique_ptr<QTimer> m_pResumeTimer;
};

}  // namespace gateway
