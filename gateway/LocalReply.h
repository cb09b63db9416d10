#pragma once

#include <string>

namespace gateway {

class CStatusPage;

// Reply codes of the local server.
enum LocalReplyCode : int {
    REPLY_OK = 0,
    REPLY_FORBIDDEN = 1,
    REPLY_NOT_FOUND = 2,
    REPLY_SERVER_ERROR = 3,
};

// One read of the current browser connection while the relay is off, taken
// as a whole request: a GET whose head passes the relay's check of the
// program's own pages gets the status page, anything else with a method the
// local 403; bytes without a method get no reply. The caller keeps data.
void HandleLocalRequest(int length, const char* data, CStatusPage* page);

// The whole reply for a code: status line, the two headers, the body. The
// status page falls back to 404 without a template.
std::string BuildLocalReply(int code, const CStatusPage* page);

// Writes the reply to the bridge's current connection, ends it and serves
// the next waiting one; the connection closes once the reply has gone.
void SendLocalReply(int code, CStatusPage* page);

}  // namespace gateway
