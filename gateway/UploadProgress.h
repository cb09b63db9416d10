#pragma once

#include <cstdint>

namespace gateway {

// How far the body of the request relayed now has gone towards the PBX. The
// browser engine tells nothing of an upload's progress; only the relay, which
// reads the body as fast as the line takes it, knows.
struct UploadProgress {
    // The body's bytes that the sender has taken for the line.
    uint64_t sent = 0;
    // The body's length, from the request's Content-Length.
    uint64_t total = 0;
};

}  // namespace gateway
