// Feeds the simulator what a remote-CAPI client sends on one connection, in
// pieces cut as the input says: the framer, the control requests and the
// registration, then the CAPI messages of that application to the exchange
// and the PBX's site behind it, on a clock that the target moves.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sim/CapiMessage.h"
#include "sim/IsdnExchange.h"
#include "sim/PbxSite.h"
#include "sim/RcapiConnection.h"
#include "sim/RcapiFramer.h"
#include "sim/SimOptions.h"
#include "tests/fuzz/Pieces.h"

namespace {

using TimePoint = sim::CIsdnExchange::TimePoint;

// The timer steps one input may take; enough to dial, answer and carry a
// few blocks each way.
constexpr int kTimerSteps = 64;

sim::CPbxSite& Site() {
    static auto* site = new sim::CPbxSite();
    return *site;
}

const sim::CSimOptions& Options() {
    static const auto* options = new sim::CSimOptions();
    return *options;
}

// What the exchange sends must be a whole message that reads back.
void CheckSent(const sim::CCapiMessage& message) {
    const std::vector<uint8_t>& bytes = message.Bytes();
    if (bytes.size() < 8 || message.Length() > bytes.size()) std::abort();
    if (!sim::CCapiMessage::Parse(bytes)) std::abort();
}

class Connection {
public:
    void Body(const std::vector<uint8_t>& body, TimePoint now) {
        if (sim::CRcapiConnection::IsControl(body)) {
            const auto result = sim::CRcapiConnection::Control(body);
            fuzzsupport::Touch(result.reply);
            if (result.registered && !m_exchange) {
                m_exchange = std::make_unique<sim::CIsdnExchange>(
                    Options(), Site(), &CheckSent, result.maxBlocks, result.maxBlockLen);
            }
            return;
        }
        const auto message = sim::CCapiMessage::Parse(body);
        if (message && m_exchange) m_exchange->OnMessage(*message, now);
    }

    void RunTimers(TimePoint& now) {
        for (int step = 0; m_exchange && step < kTimerSteps && !m_exchange->DropRequested();
             ++step) {
            const auto deadline = m_exchange->NextDeadline();
            if (!deadline) return;
            now = std::max(now, *deadline);
            m_exchange->OnTimer(now);
        }
    }

private:
    std::unique_ptr<sim::CIsdnExchange> m_exchange;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzsupport::CutInput input = fuzzsupport::CutInput::From(data, size);
    sim::CRcapiFramer framer;
    Connection connection;
    TimePoint now{std::chrono::hours(1)};
    for (const auto piece : input.Pieces()) {
        framer.Feed(piece);
        std::vector<uint8_t> body;
        sim::CRcapiFramer::Result result;
        while ((result = framer.Next(body)) == sim::CRcapiFramer::Result::Frame) {
            connection.Body(body, now);
            now += std::chrono::milliseconds(1);
        }
        if (result == sim::CRcapiFramer::Result::Broken) break;
    }
    connection.RunTimers(now);
    return 0;
}
