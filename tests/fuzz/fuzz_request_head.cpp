// Feeds a browser connection's bytes to the request-head checks in pieces cut
// as the input says. Where the bytes were cut must not matter: the bytes
// passed on and the verdict have to be those of the stream fed in one piece.
#include <cstdlib>
#include <string>
#include <string_view>

#include "gateway/RequestStream.h"
#include "tests/fuzz/Pieces.h"

namespace {

// The seeds' heads name the listener at this port.
constexpr unsigned kPort = 8123;

struct Outcome {
    gateway::CRequestStream::Result result = gateway::CRequestStream::Result::Pass;
    std::string pass;
    bool awaitingFirstHead = true;
    uint64_t bodyStart = 0;
    uint64_t bodyLength = 0;

    bool operator==(const Outcome&) const = default;
};

std::string_view Text(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Outcome Follow(const std::vector<std::span<const uint8_t>>& pieces) {
    gateway::CRequestStream stream(kPort);
    Outcome outcome;
    for (const auto piece : pieces) outcome.result = stream.Feed(Text(piece), outcome.pass);
    outcome.awaitingFirstHead = stream.AwaitingFirstHead();
    outcome.bodyStart = stream.BodyStart();
    outcome.bodyLength = stream.BodyLength();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzsupport::CutInput input = fuzzsupport::CutInput::From(data, size);
    fuzzsupport::RequireSameWhenCut(input, Follow);

    // The check on its own, and the rewrite of a head it lets through.
    uint64_t bodyLength = 0;
    const std::string_view text = Text(input.stream);
    if (gateway::IsOwnPageHead(text, kPort, bodyLength)) {
        const std::string relayed = gateway::WithConnectionClose(text);
        if (relayed.size() < 4 || relayed.compare(relayed.size() - 4, 4, "\r\n\r\n") != 0) {
            std::abort();
        }
    }
    return 0;
}
