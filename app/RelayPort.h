#pragma once

#include <string>

namespace app {

// What the view needs of the bridge: the port on which the relay's local
// listener takes the browser's connections, and whose pages they are.
class CRelayPort {
public:
    virtual ~CRelayPort() = default;

    // 0 while the listener is not up.
    virtual unsigned ListeningPort() const = 0;
    // The number of the call whose pages the relay carries; empty while it is off.
    virtual std::string CallNumber() const = 0;
};

}  // namespace app
