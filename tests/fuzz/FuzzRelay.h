#pragma once

#include <QCoreApplication>
#include <cstdlib>
#include <memory>

#include "gateway/HeadlessRelay.h"
#include "platform/Event.h"
#include "tests/support/FakeCallControl.h"

namespace fuzzsupport {

// The relay as the program runs it, on a call control that places no call,
// made once for the whole run on the fuzzer's thread with an event loop.
inline gateway::CHeadlessRelay& Relay() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static auto* application = new QCoreApplication(argc, argv);
    static auto* relay = [] {
        // The events' shared lock and condition are made here, on this
        // thread, before the exit handler below is registered: they then go
        // after the relay, whichever thread would have touched them first.
        platform::CEvent{}.Set();
        gateway::BridgeParts parts;
        // No CAPI: the bridge starts without a call.
        parts.capiInstalled = [] { return uint32_t{0x1109}; };
        parts.makeControl = [](isdn::CCallOwner&) -> std::unique_ptr<isdn::CCallControl> {
            return std::make_unique<testsupport::FakeCallControl>();
        };
        return new gateway::CHeadlessRelay(std::move(parts));
    }();
    // The bridge's threads wait on events that static objects hold: they
    // are stopped before those go, at the fuzzer's exit.
    static const bool stopsAtExit = std::atexit([] { delete relay; }) == 0;
    (void)application;
    (void)stopsAtExit;
    return *relay;
}

}  // namespace fuzzsupport
