#pragma once

#include <sys/types.h>

#include <optional>

namespace platform {

// The user who owns the other end of a TCP connection made on this machine,
// from the kernel's tables of TCP sockets; nothing when the other end is not
// found there (another machine, another network namespace, or already gone).
std::optional<uid_t> LocalPeerUser(int connectedSocket);

}  // namespace platform
