#pragma once

#include <cstdint>
#include <string>

#include "isdn/CallEnd.h"

namespace isdn {

// What the user is told about the end of a call: one short sentence that
// names who ended it (UTF-8, plain text), and help on what to do next
// (markup for the status page; may be empty). Nothing for the user's own
// "Trennen", and nothing for a dial that never came up and failed on the far
// side: the status page says what to check for those.
struct CallEndText {
    std::string sentence;
    std::string help;

    bool Empty() const { return sentence.empty(); }
};

// idleTimeoutMs: the idle time after which the program hangs up, named in
// the sentence of an idle hang-up.
CallEndText TextForCallEnd(const CallEnd& end, uint32_t idleTimeoutMs);

}  // namespace isdn
