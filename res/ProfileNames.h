#pragma once

namespace res {

// Where the per-user settings live in the profile. Every room that reads or
// writes them takes the names from here, so that the shell and a program
// that only dials agree on them.
inline constexpr const char* kDialSection = "DialParms";
inline constexpr const char* kOwnMsnEntry = "OwnMSN";
inline constexpr const char* kRecentEntry = "Recent";

inline constexpr const char* kSettingsSection = "Settings";

}  // namespace res
