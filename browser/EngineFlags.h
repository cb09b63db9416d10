#pragma once

#include <string>
#include <vector>

namespace browser {

// The browser engine takes its command-line switches from the environment
// variable QTWEBENGINE_CHROMIUM_FLAGS, read once when the first view is made.
// Every switch the program gives the engine is one line of the table in
// EngineFlags.cpp.

// The program's switches; verbose lets the engine's own diagnostics through.
std::vector<std::string> EngineFlags(bool verbose);

// What the user or the environment set, followed by the program's switches.
// A switch the user gave already (with any value) keeps the user's value.
std::string MergeEngineFlags(const std::string& existing, const std::vector<std::string>& ours);

// Puts the merged switches into the environment, keeps the engine's start-up
// report off the terminal unless verbose, and lets the engine run as root.
// Must run before the application object exists.
void PrepareEngine(bool verbose);

}  // namespace browser
