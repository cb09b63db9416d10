#pragma once

#include <sys/ioctl.h>

#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gateway/ClientSocket.h"
#include "gateway/IsdnBridge.h"
#include "gateway/LocalReply.h"
#include "gateway/Relay.h"
#include "gateway/ServSocket.h"
#include "gateway/StatusPage.h"
#include "isdn/RelayFrame.h"
#include "tests/gateway/LoopbackClient.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeCallControl.h"

namespace gatewaytest {

// A request as the relay passes it to the PBX: its head ends with
// "Connection: close" (the tests' requests carry no Connection field).
inline std::string AsRelayed(const std::string& request) {
    const size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) return request;
    return request.substr(0, end + 2) + "Connection: close\r\n" + request.substr(end + 2);
}

// The frames between the relay and the PBX: a control frame opens an
// exchange, data frames carry its bytes, an empty data frame ends it.
inline const std::string kOpen(1, static_cast<char>(isdn::RELAY_CONTROL));
inline const std::string kEnd(1, static_cast<char>(isdn::RELAY_DATA));

inline std::string DataFrame(const std::string& payload) {
    return kEnd + payload;
}

// Generous bounds: a loaded two-core machine must not fail a test.
inline constexpr int kBoundMs = 30000;

// A bridge with its local listener, a status page template of the test's
// choosing (none when nullopt) and a recording call control.
class LocalServer {
public:
    explicit LocalServer(
        const std::optional<std::string>& templateText = std::string("<p><STATUS /></p>"),
        uint32_t answerBoundMs = 60000,
        std::function<std::optional<uid_t>(int)> peerUser = nullptr) {
        const std::string path = m_dir.path().toStdString() + "/HttpStatus.html";
        if (templateText) std::ofstream(path, std::ios::binary) << *templateText;
        gateway::BridgeParts parts;
        parts.capiInstalled = [] { return uint32_t{0}; };
        parts.makeControl = [this](isdn::CCallOwner&) {
            auto made = std::make_unique<testsupport::FakeCallControl>();
            control = made.get();
            return std::unique_ptr<isdn::CCallControl>(std::move(made));
        };
        parts.templatePaths = {path};
        parts.answerBoundMs = answerBoundMs;
        if (peerUser) parts.peerUser = peerUser;
        bridge = std::make_unique<gateway::CIsdnBridge>(nullptr, std::move(parts));
    }

    unsigned Port() const { return bridge->ListeningPort(); }

    // Places a call with the fake control and switches the relay on, as the
    // main window does once the B-channel is up.
    void StartRelay() {
        bridge->StartCall("1234", nullptr);
        bridge->Relay().SwitchOn();
    }

    std::vector<std::string> Frames() const {
        return control ? control->Frames() : std::vector<std::string>{};
    }

    // The bytes relayed to the PBX so far, without the frames' type bytes.
    size_t RelayedBytes() const { return control ? control->PayloadBytes() : 0; }

    std::string Reply(int code) const {
        return gateway::BuildLocalReply(code, bridge->StatusPage());
    }

    size_t PendingCount() const { return bridge->Relay().PendingCount(); }
    // Bytes received on the connection served now that it has not read.
    int Unread() const {
        const gateway::CClientSocket* served = bridge->Relay().ServedConnection();
        int count = 0;
        if (served) ::ioctl(served->Handle(), FIONREAD, &count);
        return count;
    }
    // Sends one piece of a request and runs until the served connection has
    // read it, or the client's connection has ended: the next piece comes in
    // a read of its own.
    bool SendPiece(LoopbackClient& client, const std::string& piece) const {
        client.Send(piece);
        return PumpUntil({&client},
                         [&] { return client.Done() || (client.AllDelivered() && Unread() == 0); });
    }
    bool HasCurrent() const { return bridge->Relay().ServedConnection() != nullptr; }

    // Runs the event loop, advancing the clients, until the condition holds.
    static bool PumpUntil(const std::vector<LoopbackClient*>& clients,
                          const std::function<bool()>& condition, int boundMs = kBoundMs) {
        return testsupport::RunUntil(
            [&] {
                for (LoopbackClient* client : clients) client->Pump();
                return condition();
            },
            boundMs);
    }

    testsupport::FakeCallControl* control = nullptr;
    std::unique_ptr<gateway::CIsdnBridge> bridge;

private:
    QTemporaryDir m_dir;
};

}  // namespace gatewaytest
