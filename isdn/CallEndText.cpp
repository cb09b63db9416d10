#include "isdn/CallEndText.h"

#include <algorithm>
#include <iterator>

#include "platform/Format.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace isdn {
namespace {

// How the far end's reason reads: 0x33xx are the line's own protocol
// errors, reported by the CAPI server's controller; 0x34xx carry the
// network's cause, of which only the normal ones are the PBX hanging up.
enum class FarEndKind { Pbx, Network, Line };

FarEndKind KindOf(uint16_t reason) {
    // No cause, normal clearing, non-selected user clearing, normal unspecified.
    constexpr uint16_t kPbxCauses[] = {0x0000, 0x3400, 0x3480, 0x3490, 0x349A, 0x349F};
    if (std::find(std::begin(kPbxCauses), std::end(kPbxCauses), reason) != std::end(kPbxCauses))
        return FarEndKind::Pbx;
    if ((reason & 0xFF00u) == 0x3300u) return FarEndKind::Line;
    return FarEndKind::Network;
}

// The idle time as it is said: whole minutes, or else seconds.
std::string Duration(uint32_t ms) {
    if (ms >= 60000 && ms % 60000 == 0) {
        if (ms == 60000) return "1 Minute";
        return platform::FormatRuntime(res::LoadString(res::IDS_END_MINUTES).c_str(), ms / 60000);
    }
    const unsigned seconds = (ms + 999) / 1000;
    if (seconds == 1) return "1 Sekunde";
    return platform::FormatRuntime(res::LoadString(res::IDS_END_SECONDS).c_str(), seconds);
}

CallEndText FromTable(unsigned sentenceId, unsigned helpId = 0) {
    return {res::LoadString(sentenceId), helpId != 0 ? res::LoadString(helpId) : std::string()};
}

CallEndText WithReason(unsigned sentenceId, uint16_t reason, unsigned helpId) {
    return {
        platform::FormatRuntime(res::LoadString(sentenceId).c_str(), static_cast<unsigned>(reason)),
        res::LoadString(helpId)};
}

CallEndText FarEndText(const CallEnd& end) {
    switch (KindOf(end.reason)) {
        case FarEndKind::Line:
            // Also while dialling: the line is what to check then too.
            return WithReason(res::IDS_END_LINE, end.reason, res::IDS_HELP_LINE);
        case FarEndKind::Pbx:
            if (!end.cameUp) return {};
            return FromTable(res::IDS_END_PBX);
        case FarEndKind::Network:
            if (!end.cameUp) return {};
            return WithReason(res::IDS_END_NETWORK, end.reason, res::IDS_HELP_REDIAL);
    }
    return {};
}

}  // namespace

CallEndText TextForCallEnd(const CallEnd& end, uint32_t idleTimeoutMs) {
    switch (end.cause) {
        case CallEndCause::None:
        case CallEndCause::OwnHangup:
            return {};
        case CallEndCause::FarEnd:
            return FarEndText(end);
        case CallEndCause::IdleHangup:
            return {platform::FormatRuntime(res::LoadString(res::IDS_END_IDLE).c_str(),
                                            Duration(idleTimeoutMs).c_str()),
                    res::LoadString(res::IDS_HELP_REDIAL)};
        case CallEndCause::ProtocolFault:
            return FromTable(res::IDS_END_FAULT, res::IDS_INFO_PBX_REFUSED);
        case CallEndCause::LinkLost:
            return FromTable(res::IDS_END_CAPI_LOST, res::IDS_INFO_CAPI_LOST);
    }
    return {};
}

}  // namespace isdn
