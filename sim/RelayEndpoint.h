#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "isdn/RelayFrame.h"
#include "sim/HttpRequest.h"
#include "sim/HttpResponse.h"

namespace sim {

class CPbxSite;
class CServerAddress;
class CWebServerFront;

// The PBX's end of the relay framing on the B-channel. The open frame (0x01)
// starts an exchange, data frames (0x00 + bytes) carry the browser's request,
// the lone 0x00 is the browser's close. The answer goes back as data frames
// and the exchange ends with the close frame 0x01.
//
// An answer is cut into frames only as they are asked for, so that a large
// one is never held whole: the caller takes them with NextFrame and gives
// the endpoint a block only when it Accepts it (for the site's own pages,
// none while it is answering).
//
// With a web server named, each exchange goes to that server in place of the
// site, byte for byte in both directions: the open frame connects, the
// browser's close closes, and the server's close ends the exchange. The
// answer may then run alongside the request.
class CRelayEndpoint {
public:
    using Clock = std::chrono::steady_clock;

    // maxFrame: the largest block the far side accepts (at most 2048).
    // webServer: null for the site's own pages.
    CRelayEndpoint(CPbxSite& site, size_t maxFrame, const CServerAddress* webServer = nullptr);
    ~CRelayEndpoint();

    // Whether the endpoint takes this block now.
    bool Accepts(std::span<const uint8_t> frame) const;
    // One received B-channel block; may start an answer.
    void OnFrame(std::span<const uint8_t> frame, Clock::time_point now = Clock::now());
    // The next frame of the answer under way; nothing when none is ready, and
    // nothing once its close frame has been taken.
    std::optional<std::vector<uint8_t>> NextFrame();
    bool Answering() const { return m_answer != nullptr || m_front != nullptr; }

    // The web server's side, for the caller's event loop: moves what can be
    // moved now, what to wait for (roomForAnswer: more of the answer may be
    // read), and when to look again at the latest.
    void Transfer(Clock::time_point now);
    std::optional<pollfd> Interest(bool roomForAnswer) const;
    std::optional<Clock::time_point> Deadline() const;

private:
    struct Outgoing;

    void Answer();
    void StartAnswer(std::optional<CHttpResponse> response);
    void ToWebServer(std::span<const uint8_t> frame, Clock::time_point now);
    std::optional<std::vector<uint8_t>> FromWebServer();
    static std::vector<uint8_t> DataFrame(const std::string& bytes);

    CPbxSite& m_site;
    size_t m_nMaxFrame;
    const CServerAddress* m_pWebServer;
    std::unique_ptr<CWebServerFront> m_front;  // the web server's connection, if any
    std::unique_ptr<CHttpRequest> m_request;   // null while no exchange is open
    std::unique_ptr<Outgoing> m_answer;        // null while nothing is to be sent
};

}  // namespace sim
