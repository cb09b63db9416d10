#include "app/DefaultParts.h"

#include <filesystem>

#include "gateway/CapiBridgeParts.h"

namespace app {
namespace {

// Where the installed template lies, seen from the executable's folder: the
// same in the build tree and in every installation prefix.
std::string InstalledTemplatePath() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (executable.parent_path() / QUORBEL_DATA_FROM_BIN / "HttpStatus.html").string();
}

// The copy compiled into the program, so the status page comes up from any
// folder and from a copy of the executable alone.
constexpr const char* kBuiltInTemplate = ":/quorbel/HttpStatus.html";

}  // namespace

gateway::BridgeParts DefaultBridgeParts() {
    gateway::BridgeParts parts = gateway::CapiBridgeParts();
    // A file in the current folder first, so a technician can try a template
    // of his own without installing it.
    parts.templatePaths = {"HttpStatus.html", InstalledTemplatePath(), kBuiltInTemplate};
    return parts;
}

}  // namespace app
