/*
 * Answers HTTP over a relay link frame by frame: a RELAY_CONTROL frame opens a browser connection,
 * RELAY_DATA frames carry its bytes, and a one-byte data frame closes it. Without a web-server
 * address, the request is parsed into a CHttpRequest and answered by the site. NextFrame hands the
 * answer out in pieces of at most m_nMaxFrame - 1 bytes and ends it with a control frame. With an
 * address, frames go to a CWebServerFront, and FromWebServer brings its output back, while
 * Transfer, Interest and Deadline pass the front's I/O through.
 */
#include "sim/RelayEndpoint.h"

#include <algorithm>

#include "sim/PbxPages.h"
#include "sim/PbxSite.h"
#include "sim/ServerAddress.h"
#include "sim/WebServerFront.h"

namespace sim {

// The answer on its way out: the head, then the body piece by piece, then the
// close frame.
struct CRelayEndpoint::Outgoing {
    // Empty when the browser closed without sending anything; then only the close frame goes out.
    std::optional<CHttpResponse> response;
    std::string head;
    size_t sent = 0;  // bytes of head and body handed out

    // Head plus body bytes as sent on the wire; NextFrame compares sent with this.
    size_t Total() const { return head.size() + (response ? response->WireBodyLength() : 0); }
};

// At least 2, so each data frame has room for its type byte and at least one payload byte.
CRelayEndpoint::CRelayEndpoint(CPbxSite& site, size_t maxFrame, const CServerAddress* webServer)
    : m_site(site),
      m_nMaxFrame(std::clamp<size_t>(maxFrame, 2, isdn::kMaxFrameLength)),
      m_pWebServer(webServer) {}

CRelayEndpoint::~CRelayEndpoint() = default;

bool CRelayEndpoint::Accepts(std::span<const uint8_t> frame) const {
    // Without a web server, and for control frames, input waits while an answer is still going
    // out.
    if (!m_pWebServer || frame.empty() || frame[0] == isdn::RELAY_CONTROL) return !Answering();
    // The browser's close is never held up, not even by a server that has
    // stopped reading the request.
    if (frame.size() == 1) return true;
    return !m_front || !m_front->Busy();
}

void CRelayEndpoint::OnFrame(std::span<const uint8_t> frame, Clock::time_point now) {
    // Frames that arrive while an answer is going out are dropped; Accepts lets the caller hold
    // them back.
    if (frame.empty() || m_answer) return;
    if (m_pWebServer) return ToWebServer(frame, now);
    if (frame[0] == isdn::RELAY_CONTROL) {
        // A new browser connection; whatever was left of an earlier one is gone.
        m_request = std::make_unique<CHttpRequest>();
        return;
    }
    // Data before any control frame is ignored.
    if (frame[0] != isdn::RELAY_DATA || !m_request) return;
    if (frame.size() == 1) {
        // The browser closed its side. A request cut short still gets its
        // answer, and the close frame tells the relay that the exchange is over.
        std::optional<CHttpResponse> response;
        if (!m_request->Empty())
            response = CPbxPages::ErrorPage(400, "Die Anfrage ist unvollständig.");
        StartAnswer(std::move(response));
        return;
    }
    // A complete parse and a failed parse both end the request.
    if (m_request->Feed(frame.subspan(1)) != CHttpRequest::State::NeedMore) Answer();
}

void CRelayEndpoint::Answer() {
    if (m_request->GetState() == CHttpRequest::State::Complete) {
        StartAnswer(m_site.Handle(*m_request));
    } else {
        StartAnswer(CPbxPages::ErrorPage(m_request->ErrorStatus(), m_request->ErrorText()));
    }
}

void CRelayEndpoint::StartAnswer(std::optional<CHttpResponse> response) {
    // With the request gone, further data frames are ignored until the next control frame.
    m_request.reset();
    m_answer = std::make_unique<Outgoing>();
    if (response) m_answer->head = response->Head();
    m_answer->response = std::move(response);
}

void CRelayEndpoint::ToWebServer(std::span<const uint8_t> frame, Clock::time_point now) {
    if (frame[0] == isdn::RELAY_CONTROL) {
        m_front = std::make_unique<CWebServerFront>(*m_pWebServer, now);
    } else if (frame[0] == isdn::RELAY_DATA && m_front) {
        if (frame.size() == 1) {
            m_front->Close();
        } else {
            m_front->Write(frame.subspan(1));
        }
    }
}

std::optional<std::vector<uint8_t>> CRelayEndpoint::FromWebServer() {
    switch (m_front->GetState()) {
        case CWebServerFront::State::Connecting:
            return std::nullopt;
        case CWebServerFront::State::Unreachable: {
            const std::string why = m_front->Failure();
            m_front.reset();
            StartAnswer(CPbxPages::ErrorPage(
                502, "Der Webserver " + m_pWebServer->Text() + " ist nicht erreichbar: " + why));
            // The error page goes out through the normal answer path, starting with this call.
            return NextFrame();
        }
        case CWebServerFront::State::Open:
            // One byte of each frame is the type, so at most m_nMaxFrame - 1 payload bytes are
            // read.
            if (const std::string bytes = m_front->Read(m_nMaxFrame - 1); !bytes.empty())
                return DataFrame(bytes);
            // The read may have found the server closed; then the close frame follows at once.
            if (m_front->GetState() != CWebServerFront::State::Closed) return std::nullopt;
            [[fallthrough]];
        case CWebServerFront::State::Closed:
        default:
            m_front.reset();
            return std::vector<uint8_t>{isdn::RELAY_CONTROL};
    }
}

void CRelayEndpoint::Transfer(Clock::time_point now) {
    if (m_front) m_front->Transfer(now);
}

std::optional<pollfd> CRelayEndpoint::Interest(bool roomForAnswer) const {
    if (!m_front) return std::nullopt;
    return m_front->Interest(roomForAnswer);
}

std::optional<CRelayEndpoint::Clock::time_point> CRelayEndpoint::Deadline() const {
    if (!m_front) return std::nullopt;
    return m_front->Deadline();
}

std::vector<uint8_t> CRelayEndpoint::DataFrame(const std::string& bytes) {
    std::vector<uint8_t> frame;
    frame.reserve(bytes.size() + 1);
    frame.push_back(isdn::RELAY_DATA);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    return frame;
}

std::optional<std::vector<uint8_t>> CRelayEndpoint::NextFrame() {
    // While a web-server front is active and no error answer is pending, frames come from the
    // server.
    if (m_front && !m_answer) return FromWebServer();
    if (!m_answer) return std::nullopt;
    const size_t total = m_answer->Total();
    if (m_answer->sent >= total) {
        m_answer.reset();
        return std::vector<uint8_t>{isdn::RELAY_CONTROL};
    }
    std::string bytes;
    // With m_nMaxFrame 256 and a 300-byte head, the first frame carries head bytes 0 to 254, and
    // the second carries head bytes 255 to 299 plus the first 210 body bytes.
    const size_t count = std::min(m_nMaxFrame - 1, total - m_answer->sent);
    bytes.reserve(count);
    const std::string& head = m_answer->head;
    if (m_answer->sent < head.size()) {
        bytes.append(head, m_answer->sent, std::min(count, head.size() - m_answer->sent));
    }
    if (bytes.size() < count) {
        // The body offset is the number of bytes sent beyond the head.
        m_answer->response->AppendBody(m_answer->sent + bytes.size() - head.size(),
                                       count - bytes.size(), bytes);
    }
    m_answer->sent += bytes.size();
    return DataFrame(bytes);
}

}  // namespace sim
