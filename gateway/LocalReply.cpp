#include "gateway/LocalReply.h"

#include <new>

#include "gateway/ClientSocket.h"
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

constexpr std::string_view kHeadEnd = "\r\n\r\n";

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

std::optional<int> LocalReplyCode(std::string_view received, unsigned port, bool ended) {
    const size_t blank = received.find(' ');
    if (blank == std::string_view::npos || blank == 0) return std::nullopt;
    if (received.substr(0, blank) != "GET") return REPLY_FORBIDDEN;
    // A client may send its head in pieces; it is taken within the same
    // bound as a relayed one.
    const std::string_view head = received.substr(0, CRequestStream::kMaxHeadBytes);
    const size_t headEnd = head.find(kHeadEnd);
    if (headEnd == std::string_view::npos) {
        const bool complete = ended || head.size() >= CRequestStream::kMaxHeadBytes;
        return complete ? std::optional<int>(REPLY_FORBIDDEN) : std::nullopt;
    }
    // The status page tells the called number and the call's state: a page
    // of another site that reaches the listener by a name now pointing here
    // must not read it, so it passes the relay's own check.
    uint64_t bodyLength = 0;
    return IsOwnPageHead(head.substr(0, headEnd + kHeadEnd.size()), port, bodyLength)
               ? REPLY_OK
               : REPLY_FORBIDDEN;
}

bool WriteLocalReply(int code, const CStatusPage* page, CClientSocket& connection) {
    std::string reply;
    try {
        reply = BuildLocalReply(code, page);
    } catch (const std::bad_alloc&) {
        // Nothing to send; the connection stays until it is closed otherwise.
        return false;
    }
    connection.Write(reply.data(), reply.size());
    return true;
}

}  // namespace gateway
