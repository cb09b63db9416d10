// Plays a web server behind the simulator's front: it takes the request and
// answers with the input, sent in pieces cut as the input says and read back
// in pieces as small as the cut, then closes; an odd-length answer ends with
// a reset in place of a close. Garbage, heads without end and answers cut off
// mid-way all come out as sent (up to the reset), and the end is noticed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sim/ServerAddress.h"
#include "sim/WebServerFront.h"
#include "tests/fuzz/Pieces.h"

namespace {

using Clock = sim::CWebServerFront::Clock;

// Any wait longer than this is a hang.
constexpr int kBoundMs = 5000;

struct Server {
    int listener = -1;
    sim::CServerAddress address;
};

const Server& TheServer() {
    static const Server* server = [] {
        auto* made = new Server;
        made->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof bound;
        if (made->listener < 0 ||
            bind(made->listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
            listen(made->listener, 4) != 0 ||
            getsockname(made->listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
            std::abort();
        }
        std::string error;
        const auto address =
            sim::CServerAddress::Parse("127.0.0.1:" + std::to_string(ntohs(bound.sin_port)), error);
        if (!address) std::abort();
        made->address = *address;
        return made;
    }();
    return *server;
}

void WaitFor(const sim::CWebServerFront& front) {
    const auto interest = front.Interest(true);
    if (!interest) return;
    pollfd entry = *interest;
    if (poll(&entry, 1, kBoundMs) <= 0) std::abort();
}

// Reads what has arrived, in pieces of at most `max` bytes.
void Drain(sim::CWebServerFront& front, size_t max, std::string& answer) {
    for (std::string got; !(got = front.Read(max)).empty();) answer += got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Server& server = TheServer();
    const fuzzsupport::CutInput input = fuzzsupport::CutInput::From(data, size);
    const size_t readMax = (input.pattern & 0x0fu) + 1u;

    sim::CWebServerFront front(server.address, Clock::now());
    const int peer = accept(server.listener, nullptr, nullptr);
    if (peer < 0) std::abort();
    const std::string request = "GET / HTTP/1.1\r\nHost: pbx\r\n\r\n";
    front.Write(std::span(reinterpret_cast<const uint8_t*>(request.data()), request.size()));
    while (front.GetState() == sim::CWebServerFront::State::Connecting || front.Busy()) {
        WaitFor(front);
        front.Transfer(Clock::now());
    }
    // The request is taken, so that closing does not turn into a reset.
    std::string taken(request.size(), '\0');
    if (recv(peer, taken.data(), taken.size(), MSG_WAITALL) !=
        static_cast<ssize_t>(request.size())) {
        std::abort();
    }

    std::string answer;
    for (const auto piece : input.Pieces()) {
        if (send(peer, piece.data(), piece.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(piece.size())) {
            std::abort();
        }
        Drain(front, readMax, answer);
    }
    const bool reset = input.stream.size() % 2 == 1;
    if (reset) {
        const linger abortive{1, 0};
        setsockopt(peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    close(peer);
    while (front.GetState() == sim::CWebServerFront::State::Open) {
        WaitFor(front);
        Drain(front, readMax, answer);
    }
    const std::string_view sent(reinterpret_cast<const char*>(input.stream.data()),
                                input.stream.size());
    if (front.GetState() != sim::CWebServerFront::State::Closed) std::abort();
    if (reset ? sent.substr(0, answer.size()) != answer : answer != sent) std::abort();
    return 0;
}
