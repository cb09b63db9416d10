#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/HttpRequest.h"
#include "sim/HttpResponse.h"

namespace sim {

class CPbxSite;

// The PBX's end of the relay framing on the B-channel. The open frame (0x01)
// starts an exchange, data frames (0x00 + bytes) carry the browser's request,
// the lone 0x00 is the browser's close. The answer goes back as data frames
// and the exchange ends with the close frame 0x01.
//
// An answer is cut into frames only as they are asked for, so that a large
// one is never held whole: the caller takes them with NextFrame and gives
// the endpoint no further block while it is answering.
class CRelayEndpoint {
public:
    static constexpr uint8_t RELAY_DATA = 0x00;
    static constexpr uint8_t RELAY_CONTROL = 0x01;
    static constexpr size_t MAX_FRAME = 2048;

    // maxFrame: the largest block the far side accepts (at most 2048).
    CRelayEndpoint(CPbxSite& site, size_t maxFrame);
    ~CRelayEndpoint();

    // One received B-channel block; may start an answer.
    void OnFrame(std::span<const uint8_t> frame);
    // The next frame of the answer under way; nothing once its close frame
    // has been taken.
    std::optional<std::vector<uint8_t>> NextFrame();
    bool Answering() const { return m_answer != nullptr; }

private:
    struct Outgoing;

    void Answer();
    void StartAnswer(std::optional<CHttpResponse> response);

    CPbxSite& m_site;
    size_t m_nMaxFrame;
    std::unique_ptr<CHttpRequest> m_request;  // null while no exchange is open
    std::unique_ptr<Outgoing> m_answer;       // null while nothing is to be sent
};

}  // namespace sim
