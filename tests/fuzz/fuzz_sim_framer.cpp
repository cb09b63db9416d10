// Feeds the simulator's framer a stream in pieces cut as the input says, in
// the framing of each remote driver. The frames it hands out, and where it
// gives up, must not depend on the cuts.
#include <cstdlib>
#include <vector>

#include "sim/RcapiFramer.h"
#include "tests/fuzz/Pieces.h"

namespace {

struct Outcome {
    std::vector<std::vector<uint8_t>> frames;
    bool broken = false;
    bool operator==(const Outcome&) const = default;
};

template <sim::CapiProtocol kProtocol>
Outcome Follow(const std::vector<std::span<const uint8_t>>& pieces) {
    sim::CRcapiFramer framer(kProtocol);
    Outcome outcome;
    for (const auto piece : pieces) {
        framer.Feed(piece);
        std::vector<uint8_t> body;
        sim::CRcapiFramer::Result result;
        while ((result = framer.Next(body)) == sim::CRcapiFramer::Result::Frame) {
            // A body framed again is the frame it came in.
            const auto frame = sim::CRcapiFramer::Encode(body, kProtocol);
            const size_t head = kProtocol == sim::CapiProtocol::Rcapi ? 2 : 3;
            if (frame && frame->size() != body.size() + head) std::abort();
            outcome.frames.push_back(body);
        }
        if (result == sim::CRcapiFramer::Result::Broken) {
            outcome.broken = true;
            break;
        }
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzsupport::CutInput input = fuzzsupport::CutInput::From(data, size);
    fuzzsupport::RequireSameWhenCut(input, Follow<sim::CapiProtocol::Rcapi>);
    fuzzsupport::RequireSameWhenCut(input, Follow<sim::CapiProtocol::Fritzbox>);
    return 0;
}
