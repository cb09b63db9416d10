#pragma once

#include <string>

namespace app {

// What the program tried when it looked for CAPI, for the one line on stderr
// that says why CAPI is missing.
struct CCapiSetup {
    std::string m_strLibrary;  // the library's file name
    bool m_bLibraryFound = false;
    std::string m_strRemote;      // QUORBEL_CAPI's value; empty when not set
    std::string m_strConfigFile;  // the library's configuration file that exists; empty if none
};

// The setup as this process sees it.
CCapiSetup ProbeCapiSetup();

// One line, without line end, naming what was tried.
std::string DescribeMissingCapi(const CCapiSetup& setup);

}  // namespace app
