#include "gateway/LocalReply.h"

#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "gateway/ClientSocket.h"
#include "gateway/IsdnBridge.h"
#include "gateway/RequestStream.h"
#include "gateway/StatusPage.h"

namespace gateway {
namespace {

constexpr const char* kStatusLines[] = {
    "200 OK\r\n",
    "403 FORBIDDEN\r\n",
    "404 NOT FOUND\r\n",
    "500 INTERNEL_SERVER_ERROR\r\n",
};

std::string ErrorBody(const char* statusLine) {
    return std::string("<HTML><BODY>ERROR: ") + statusLine + "</BODY></HTML>";
}

std::string Reply(int code, const std::string& body) {
    std::string reply = "HTTP/1.1 ";
    reply += kStatusLines[code];
    reply += "Content-type: text/html\r\n";
    reply += "Content-length: ";
    reply += std::to_string(body.size());
    reply += "\r\n\r\n";
    reply += body;
    return reply;
}

// The status page tells the called number and the call's state: a page of
// another site that reaches the listener by a name now pointing here must not
// read it, so it passes the relay's own check. The head must be whole in this
// one read, as the browser sends it.
bool IsOwnPageGet(std::string_view request, const CStatusPage* page) {
    const size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string_view::npos || !page->m_pBridge) return false;
    uint64_t bodyLength = 0;
    return request.substr(0, 4) == "GET " &&
           IsOwnPageHead(request.substr(0, headEnd + 4), page->m_pBridge->ListeningPort(),
                         bodyLength);
}

}  // namespace

std::string BuildLocalReply(int code, const CStatusPage* page) {
    if (code < REPLY_OK || code > REPLY_SERVER_ERROR) code = REPLY_SERVER_ERROR;
    try {
        if (code == REPLY_OK) {
            if (std::optional<std::string> body = ExpandStatusPage(page)) return Reply(code, *body);
            code = REPLY_NOT_FOUND;
        }
        return Reply(code, ErrorBody(kStatusLines[code]));
    } catch (const std::bad_alloc&) {
        return Reply(REPLY_SERVER_ERROR, ErrorBody(kStatusLines[REPLY_SERVER_ERROR]));
    }
}

void HandleLocalRequest(int length, const char* data, CStatusPage* page) {
    if (!data || length <= 0 || !page) return;
    const std::string_view request(data, static_cast<size_t>(length));
    const size_t blank = request.find(' ');
    // No method: the browser's own time-out or close ends the connection.
    if (blank == std::string_view::npos || blank == 0) return;
    SendLocalReply(IsOwnPageGet(request, page) ? REPLY_OK : REPLY_FORBIDDEN, page);
}

void SendLocalReply(int code, CStatusPage* page) {
    if (!page || !page->m_pBridge) return;
    CIsdnBridge& bridge = *page->m_pBridge;
    std::string reply;
    try {
        reply = BuildLocalReply(code, page);
    } catch (const std::bad_alloc&) {
        // Nothing to send; the connection stays until it is closed otherwise.
        return;
    }
    CClientSocket* socket = bridge.ServedConnection();
    if (!socket) return;
    // What the socket does not take at once follows as the browser reads,
    // while the next connection is already served.
    socket->Write(reply.data(), reply.size());
    bridge.EndServedConnection();
}

}  // namespace gateway
