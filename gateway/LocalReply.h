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

// The reply to what the served connection has sent so far while the relay
// is off: a GET whose head passes the relay's check of the program's own
// pages on the listener's port gets the status page, anything else with a
// method the local 403. That 403 comes as soon as the method is not GET, or
// the head has grown to the relay's bound without its end, or `ended` says
// that no more bytes will come. Nothing while a GET's head may still
// complete, and nothing for bytes without a method.
std::optional<int> LocalReplyCode(std::string_view received, unsigned port, bool ended = false);

// The whole reply for a code: status line, the two headers, the body. The
// status page falls back to 404 without a template.
std::string BuildLocalReply(int code, const CStatusPage* page);

// Writes the reply for a code to the connection; what the socket does not
// take at once follows as the browser reads. False when no reply could be
// made: nothing was written.
bool WriteLocalReply(int code, const CStatusPage* page, CClientSocket& connection);

}  // namespace gateway
