#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// A blocking HTTP exchange with the local listener: sends the request and
// reads until the server closes, or until stopAfter bytes have come (then it
// closes first, as a browser leaving a page does). Returns what arrived.
std::string HttpExchange(unsigned port, const std::string& request, int boundMs = 60000,
                         size_t stopAfter = SIZE_MAX);

// An upload as a browser makes it: sends the head and then bodyBytes of body
// while reading whatever comes back, and stops sending once the server has
// answered and closed. Returns what arrived.
std::string HttpUpload(unsigned port, const std::string& head, size_t bodyBytes,
                       int boundMs = 60000);

}  // namespace testsupport
