#pragma once

#include <cstdint>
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
    // The serial of that call, which no other call shares; 0 while the relay is off.
    virtual std::uint64_t CallSerial() const = 0;
};

}  // namespace app
