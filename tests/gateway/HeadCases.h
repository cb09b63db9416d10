/*
 * A table of header-field sets for requests to the program's listener, each marked as one for its
 * own pages or not, plus a helper that puts the listener's real port where each set says PORT.
 */
#pragma once

#include <string>
#include <vector>

#include "tests/gateway/HttpRequests.h"

namespace gatewaytest {

// Replaces every PORT, e.g. "Host: localhost:PORT\r\n" with 8080 gives "Host: localhost:8080\r\n";
// the search goes on from the replaced spot, which holds only digits and so cannot hold PORT
// again.
inline std::string WithPort(std::string text, unsigned port) {
    const std::string marker = "PORT";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
        text.replace(at, marker.size(), std::to_string(port));
    return text;
}

struct HeadCase {
    const char* name;
    // The header fields, with PORT standing for the listener's port.
    std::string fields;
    // A request of the program's own pages; any other gets the local 403,
    // whether the relay is on or not.
    bool own;
};

inline std::vector<HeadCase> HeadCases() {
    return {
        {"OwnAddress", "Host: 127.0.0.1:PORT\r\n", true},
        {"OwnName", "Host: localhost:PORT\r\n", true},
        {"OwnNameInCapitals", "Host: LOCALHOST:PORT\r\n", true},
        {"OwnOrigin", "Host: localhost:PORT\r\nOrigin: http://localhost:PORT\r\n", true},
        {"SameOrigin", "Host: localhost:PORT\r\nSec-Fetch-Site: same-origin\r\n", true},
        {"TypedByTheUser", "Host: localhost:PORT\r\nSec-Fetch-Site: none\r\n", true},
        {"RebindingHost", "Host: attacker.example:PORT\r\n", false},
        {"HostWithoutPort", "Host: localhost\r\n", false},
        {"HostOfAnotherPort", "Host: localhost:1\r\n", false},
        {"NoHost", "Accept: */*\r\n", false},
        {"TwoHosts", "Host: localhost:PORT\r\nHost: attacker.example\r\n", false},
        {"ForeignOrigin", "Host: localhost:PORT\r\nOrigin: http://attacker.example\r\n", false},
        {"NullOrigin", "Host: localhost:PORT\r\nOrigin: null\r\n", false},
        {"OriginOfAnotherScheme", "Host: localhost:PORT\r\nOrigin: https://localhost:PORT\r\n",
         false},
        {"CrossSite", "Host: localhost:PORT\r\nSec-Fetch-Site: cross-site\r\n", false},
        {"SameSite", "Host: localhost:PORT\r\nSec-Fetch-Site: same-site\r\n", false},
        {"BareLineFeed", "Host: localhost:PORT\nX-A: b\r\n", false},
        {"FoldedLine", "Host: localhost:PORT\r\n Origin: http://attacker.example\r\n", false},
    };
}

}  // namespace gatewaytest
