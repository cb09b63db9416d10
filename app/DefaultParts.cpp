#include "app/DefaultParts.h"

#include <cstdio>
#include <filesystem>

#include "app/CapiDiagnosis.h"
#include "capi/CapiConstants.h"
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

// The status page tells the user that CAPI is missing; the terminal says what
// was tried, for whoever sets the machine up.
std::function<uint32_t()> ReportingMissingCapi(std::function<uint32_t()> capiInstalled) {
    return [capiInstalled = std::move(capiInstalled)] {
        const uint32_t result = capiInstalled();
        if (result == capi::Info::NotInstalled) {
            std::fprintf(stderr, "%s\n", DescribeMissingCapi(ProbeCapiSetup()).c_str());
        }
        return result;
    };
}

}  // namespace

gateway::BridgeParts DefaultBridgeParts() {
    gateway::BridgeParts parts = gateway::CapiBridgeParts();
    parts.capiInstalled = ReportingMissingCapi(std::move(parts.capiInstalled));
    // A file in the current folder first, so a technician can try a template
    // of his own without installing it.
    parts.templatePaths = {"HttpStatus.html", InstalledTemplatePath(), kBuiltInTemplate};
    return parts;
}

}  // namespace app
