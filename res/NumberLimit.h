#pragma once

namespace res {

// The most characters a called number or an own MSN may have, wherever it
// comes from: the connect dialog, the command line or the saved settings.
inline constexpr int kMaxNumberChars = 24;

}  // namespace res
