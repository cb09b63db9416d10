#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/ClearTrigger.h"

namespace {

using Frame = std::vector<uint8_t>;

// The lone control byte opens an exchange towards the PBX and closes it
// towards the program.
Frame Open() {
    return {0x01};
}
Frame Close() {
    return Open();
}
Frame Data(const std::string& bytes) {
    Frame frame(bytes.size() + 1, 0x00);
    std::copy(bytes.begin(), bytes.end(), frame.begin() + 1);
    return frame;
}

// One exchange: the request's frames from the program, then the answer's
// frames to it; the index of the answer frame after which the trigger fired
// (-1: never).
int FiredAt(sim::CClearTrigger& trigger, const std::vector<Frame>& request,
            const std::vector<Frame>& answer) {
    trigger.FromProgram(Open());
    for (const Frame& frame : request) trigger.FromProgram(frame);
    for (size_t i = 0; i < answer.size(); ++i)
        if (trigger.ToProgram(answer[i])) return static_cast<int>(i);
    return -1;
}

TEST(ClearTrigger, FiresWhereTheRequestAndTheByteCountSay) {
    const std::vector<Frame> answer = {Data(std::string(1000, 'a')), Data(std::string(1000, 'b')),
                                       Close()};
    struct Case {
        const char* name;
        std::string prefix;
        size_t bytes;
        std::vector<Frame> request;
        int firedAt;
    };
    const Case cases[] = {
        {"whole answer", "/neustart", 0, {Data("GET /neustart HTTP/1.1\r\n\r\n")}, 2},
        {"prefix with query", "/neustart", 0, {Data("GET /neustart?jetzt=1 HTTP/1.1\r\n\r\n")}, 2},
        {"line split over frames",
         "/neustart",
         0,
         {Data("GET /neu"), Data("start HTTP/1.1\r\n")},
         2},
        {"after n bytes", "/sicherung", 1500, {Data("GET /sicherung HTTP/1.1\r\n\r\n")}, 1},
        {"n bytes in the first frame",
         "/sicherung",
         1000,
         {Data("POST /sicherung HTTP/1.1\r\n")},
         0},
        {"other path", "/neustart", 0, {Data("GET /index.html HTTP/1.1\r\n\r\n")}, -1},
        {"path only in a header",
         "/neustart",
         0,
         {Data("GET / HTTP/1.1\r\nReferer: http://x/neustart\r\n\r\n")},
         -1},
        {"no prefix set", "", 0, {Data("GET /neustart HTTP/1.1\r\n\r\n")}, -1},
        {"request line never ends", "/neustart", 0, {Data("GET /neustart HTTP/1.1")}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::CClearTrigger trigger(c.prefix, c.bytes);
        EXPECT_EQ(FiredAt(trigger, c.request, answer), c.firedAt);
    }
}

// A call is cleared once: what comes after on the same trigger is not.
TEST(ClearTrigger, FiresOnceAndForgetsEachExchange) {
    sim::CClearTrigger trigger("/neustart", 0);
    const std::vector<Frame> answer = {Data("HTTP/1.1 200 OK\r\n\r\n"), Close()};
    EXPECT_EQ(FiredAt(trigger, {Data("GET /index.html HTTP/1.1\r\n\r\n")}, answer), -1);
    EXPECT_EQ(FiredAt(trigger, {Data("GET /neustart HTTP/1.1\r\n\r\n")}, answer), 1);
    EXPECT_EQ(FiredAt(trigger, {Data("GET /neustart HTTP/1.1\r\n\r\n")}, answer), -1);
}

}  // namespace
