// How far an upload has gone: counted from the bytes of the request's body
// that the sender has taken for the line, one block at a time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "tests/gateway/LocalServer.h"
#include "tests/gateway/LoopbackClient.h"

namespace {

using gatewaytest::AsRelayed;
using gatewaytest::LocalServer;
using gatewaytest::LoopbackClient;

// Lets the sender thread through one send at a time, as the test says.
class SendSteps {
public:
    // Sender thread, inside a send: waits until this send may end.
    void Pass() {
        std::unique_lock guard(m_lock);
        const int mine = ++m_arrived;
        m_changed.wait(guard, [&] { return m_allowed >= mine; });
    }
    int Arrived() {
        std::lock_guard guard(m_lock);
        return m_arrived;
    }
    void AllowUpTo(int sends) {
        std::lock_guard guard(m_lock);
        m_allowed = sends;
        m_changed.notify_all();
    }
    ~SendSteps() { AllowUpTo(1 << 30); }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_arrived = 0;
    int m_allowed = 0;
};

struct RequestCase {
    const char* name;
    std::string method;
    size_t bodySize;
};

std::string Request(unsigned port, const RequestCase& c) {
    std::string request =
        c.method + " /hochladen HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (c.bodySize > 0) request += "Content-Length: " + std::to_string(c.bodySize) + "\r\n";
    request += "\r\n";
    request.append(c.bodySize, 'u');
    return request;
}

// While each block is on the line, the count is the body's bytes among the
// blocks taken so far: none while the head goes, the whole body at the end.
// A request without a body counts nothing.
TEST(UploadProgress, CountsTheBodyBytesTheLineHasTaken) {
    const RequestCase cases[] = {
        {"LargeBody", "POST", 9000},
        {"OneByte", "POST", 1},
        {"NoBody", "GET", 0},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server;
        EXPECT_FALSE(server.bridge->Upload());
        server.StartRelay();
        SendSteps steps;
        server.control->duringSend = [&] { steps.Pass(); };
        const std::string request = Request(server.Port(), c);
        const size_t headSize = AsRelayed(request).size() - c.bodySize;
        LoopbackClient client(server.Port(), request);
        size_t relayed = 0;
        for (int send = 1; relayed < headSize + c.bodySize; ++send) {
            ASSERT_TRUE(LocalServer::PumpUntil({&client}, [&] { return steps.Arrived() == send; }));
            relayed = server.RelayedBytes();
            const std::optional<gateway::UploadProgress> upload = server.bridge->Upload();
            if (c.bodySize == 0) {
                EXPECT_FALSE(upload);
            } else {
                ASSERT_TRUE(upload) << "send " << send;
                EXPECT_EQ(upload->total, c.bodySize);
                EXPECT_EQ(upload->sent, relayed > headSize ? relayed - headSize : 0)
                    << "send " << send;
            }
            steps.AllowUpTo(send);
        }
        EXPECT_EQ(relayed, headSize + c.bodySize);
        // The exchange ends with the PBX's close: nothing is under way.
        server.bridge->Relay().OnPbxClose();
        EXPECT_FALSE(server.bridge->Upload());
    }
}

}  // namespace
