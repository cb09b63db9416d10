#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "isdn/CallControl.h"

namespace testsupport {

// A call control that records what the bridge asks of it.
class FakeCallControl : public isdn::CCallControl {
public:
    int StartCapi() override {
        ++starts;
        return 0;
    }
    bool Connect(const char* number, const char* ownMsn) override {
        std::lock_guard guard(lock);
        connects.emplace_back(std::string(number) + "|" + ownMsn);
        return !refuseDial;
    }
    bool Hangup() override {
        ++hangups;
        return true;
    }
    uint32_t SendData(int32_t length, isdn::Block block) override {
        {
            std::lock_guard guard(lock);
            frames.emplace_back(reinterpret_cast<const char*>(block.get()),
                                static_cast<size_t>(length));
            if (length > 0) payloadBytes += static_cast<size_t>(length) - 1;
        }
        // Runs on the sender thread once the block is on its way: a test can
        // hold the sender inside a send here, as a slow line would.
        if (duringSend) duringSend();
        return static_cast<uint32_t>(length);
    }

    std::vector<std::string> Frames() {
        std::lock_guard guard(lock);
        return frames;
    }

    // The bytes the frames carried after their type byte, without copying
    // the frames: a test that polls it during a large upload must not hold
    // the sender up.
    size_t PayloadBytes() {
        std::lock_guard guard(lock);
        return payloadBytes;
    }

    std::function<void()> duringSend;  // set before the first send
    // Connect fails, as when the library refuses the CONNECT_REQ.
    std::atomic<bool> refuseDial{false};
    std::atomic<int> starts{0};
    std::atomic<int> hangups{0};
    std::mutex lock;
    std::vector<std::string> connects;
    std::vector<std::string> frames;
    size_t payloadBytes = 0;
};

}  // namespace testsupport
