#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gateway {

class CClientSocket;
class CStatusPage;

// Reply codes of the local server.
enum LocalReplyCode : int {
    REPLY_OK = 0,
    REPLY_FORBIDDEN = 1,
    REPLY_NOT_FOUND = 2,
    REPLY_SERVER_ERROR = 3,
};

// The reply to one read of the served connection while the relay is off,
// taken as a whole request: GET gets the status page, any other method 403;
// bytes without a method get no reply.
std::optional<int> LocalReplyCode(std::string_view request);

// The whole reply for a code: status line, the two headers, the body. The
// status page falls back to 404 without a template.
std::string BuildLocalReply(int code, const CStatusPage* page);

// Writes the reply for a code to the connection; what the socket does not
// take at once follows as the browser reads. False when no reply could be
// made: nothing was written.
bool WriteLocalReply(int code, const CStatusPage* page, CClientSocket& connection);

}  // namespace gateway
