#pragma once

namespace app {

// What the view needs of the bridge: the port on which the relay's local
// listener takes the browser's connections.
class CRelayPort {
public:
    virtual ~CRelayPort() = default;

    // 0 while the listener is not up.
    virtual unsigned ListeningPort() const = 0;
};

}  // namespace app
