/*
 * Finds out how this process would reach CAPI: whether the library loads, the remote-server
 * variable, and the first readable configuration file. It then turns that into one stderr line,
 * picking the message from the first of these that explains the failure.
 */
#include "app/CapiDiagnosis.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "capi/CapiInterface.h"
#include "capi/RemoteCapiSetting.h"

namespace app {
namespace {

// The files the library reads, in its order: the first that opens is used.
std::string ConfigFileInUse() {
    const char* home = std::getenv("HOME");
    // Without HOME, the own path becomes "/.capi20rc" at the root.
    const std::string own = std::string(home ? home : "") + "/.capi20rc";
    for (const std::string& path : {own, std::string("/etc/capi20.conf")}) {
        // Only readability is tested; the file's content is not looked at.
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return {};
}

}  // namespace

CCapiSetup ProbeCapiSetup() {
    CCapiSetup setup;
    setup.m_strLibrary = capi::CCapiInterface::kLibraryFile;
    // Opened only to see whether it loads, then closed at once. RTLD_LAZY defers resolving
    // symbols, so a loadable library is not rejected for that.
    void* handle = dlopen(setup.m_strLibrary.c_str(), RTLD_LAZY | RTLD_LOCAL);
    setup.m_bLibraryFound = handle != nullptr;
    if (handle) dlclose(handle);
    const char* remote = std::getenv(capi::CRemoteCapiSetting::kVariable);
    setup.m_strRemote = remote ? remote : "";
    setup.m_strConfigFile = ConfigFileInUse();
    return setup;
}

std::string DescribeMissingCapi(const CCapiSetup& setup) {
    const std::string head = "quorbel: CAPI is missing: ";
    // Order of cases: a missing library comes first, then the variable, then the configuration
    // file, and last the case where nothing is set up.
    if (!setup.m_bLibraryFound) {
        return head + setup.m_strLibrary + " not found (Debian package libcapi20-3)";
    }
    const std::string library = setup.m_strLibrary + " loaded, ";
    const std::string variable = capi::CRemoteCapiSetting::kVariable;
    if (!setup.m_strRemote.empty()) {
        std::string line =
            head + library + "no CAPI server at " + variable + "=" + setup.m_strRemote;
        // The variable takes precedence, so a readable file is only mentioned. For example, with
        // the variable set and /etc/capi20.conf readable, the line ends "(/etc/capi20.conf also
        // read)".
        if (!setup.m_strConfigFile.empty()) line += " (" + setup.m_strConfigFile + " also read)";
        return line;
    }
    if (!setup.m_strConfigFile.empty()) {
        return head + library + "no CAPI server as configured in " + setup.m_strConfigFile +
               " (or set " + variable + "=rcapi:HOST:PORT)";
    }
    return head + library + "no " + variable + ", no ~/.capi20rc or /etc/capi20.conf, " +
           "and no local ISDN adapter";
}

}  // namespace app
