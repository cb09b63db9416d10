// Feeds the simulator's HTTP request parser a B-channel's bytes in pieces cut
// as the input says, and hands each request it completes to the PBX's site.
// The request read, or the error given, must not depend on the cuts.
#include <cstdlib>
#include <string>

#include "sim/HttpRequest.h"
#include "sim/PbxPages.h"
#include "sim/PbxSite.h"
#include "tests/fuzz/Pieces.h"

namespace {

struct Outcome {
    sim::CHttpRequest::State state = sim::CHttpRequest::State::NeedMore;
    int errorStatus = 0;
    std::string method, path, query, head, body;
    bool operator==(const Outcome&) const = default;
};

Outcome Follow(const std::vector<std::span<const uint8_t>>& pieces) {
    sim::CHttpRequest request;
    for (const auto piece : pieces) {
        if (request.Feed(piece) != sim::CHttpRequest::State::NeedMore) break;
    }
    if (request.GetState() != sim::CHttpRequest::State::Complete) {
        return {request.GetState(), request.ErrorStatus(), {}, {}, {}, {}, {}};
    }
    return {
        request.GetState(), 0, request.Method(), request.Path(), request.Query(), request.Head(),
        request.Body()};
}

sim::CPbxSite& Site() {
    static auto* site = new sim::CPbxSite();
    return *site;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzsupport::CutInput input = fuzzsupport::CutInput::From(data, size);
    fuzzsupport::RequireSameWhenCut(input, Follow);

    sim::CHttpRequest request;
    request.Feed(input.stream);
    if (request.GetState() == sim::CHttpRequest::State::Complete) {
        const sim::CHttpResponse response = Site().Handle(request);
        (void)response;
    } else if (request.GetState() == sim::CHttpRequest::State::Bad) {
        const sim::CHttpResponse response =
            sim::CPbxPages::ErrorPage(request.ErrorStatus(), request.ErrorText());
        (void)response;
    }
    return 0;
}
