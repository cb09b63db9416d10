#pragma once

#include <string>

namespace gatewaytest {

// The Host field of a request for the program's own pages.
inline std::string OwnHost(unsigned port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// A request with these header fields: a GET, or a POST with its length when
// it carries a body.
inline std::string Request(const std::string& fields, const std::string& path = "/",
                           const std::string& body = {}) {
    if (body.empty()) return "GET " + path + " HTTP/1.1\r\n" + fields + "\r\n";
    return "POST " + path + " HTTP/1.1\r\n" + fields +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace gatewaytest
