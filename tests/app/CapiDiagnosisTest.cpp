/*
 * Checks the one-line report given when CAPI cannot be used, and the probe that gathers the facts
 * that report is built from. DescribeMissingCapi gets a hand-made CCapiSetup per case and is
 * compared on the whole line. ProbeCapiSetup is run against a scratch home folder and environment
 * variable.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/CapiDiagnosis.h"

namespace {

struct Case {
    const char* name;
    app::CCapiSetup setup;
    std::string line;
};

// When the library is missing, that alone decides the line: the remote and the file are set but
// not named. Once the library is loaded, a set variable is named first and a config file only in
// brackets after it.
const Case kCases[] = {
    {"library missing",
     {"libcapi20.so.3", false, "rcapi:127.0.0.1:1", "/etc/capi20.conf"},
     "quorbel: CAPI is missing: libcapi20.so.3 not found (Debian package libcapi20-3)"},
    {"server named by the variable",
     {"libcapi20.so.3", true, "rcapi:127.0.0.1:2662", ""},
     "quorbel: CAPI is missing: libcapi20.so.3 loaded, no CAPI server at "
     "QUORBEL_CAPI=rcapi:127.0.0.1:2662"},
    {"variable and file",
     {"libcapi20.so.3", true, "rcapi:h:1", "/root/.capi20rc"},
     "quorbel: CAPI is missing: libcapi20.so.3 loaded, no CAPI server at QUORBEL_CAPI=rcapi:h:1 "
     "(/root/.capi20rc also read)"},
    {"server named by the file",
     {"libcapi20.so.3", true, "", "/etc/capi20.conf"},
     "quorbel: CAPI is missing: libcapi20.so.3 loaded, no CAPI server as configured in "
     "/etc/capi20.conf (or set QUORBEL_CAPI=rcapi:HOST:PORT)"},
    {"nothing configured",
     {"libcapi20.so.3", true, "", ""},
     "quorbel: CAPI is missing: libcapi20.so.3 loaded, no QUORBEL_CAPI, no ~/.capi20rc or "
     "/etc/capi20.conf, and no local ISDN adapter"},
};

TEST(CapiDiagnosis, OneLineNamesWhatWasTried) {
    for (const Case& c : kCases) {
        EXPECT_EQ(app::DescribeMissingCapi(c.setup), c.line) << c.name;
    }
}

TEST(CapiDiagnosis, ProbeSeesTheVariableAndTheOwnConfigFile) {
    // mkdtemp replaces the six X characters in place, so folder holds the real path afterwards.
    char folder[] = "/tmp/quorbel-home-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string config = std::string(folder) + "/.capi20rc";
    // HOME is pointed at the scratch folder so the probe finds the empty .capi20rc made below as
    // the own config file; only its presence matters, not its content.
    setenv("HOME", folder, 1);
    setenv("QUORBEL_CAPI", "rcapi:127.0.0.1:9", 1);
    std::FILE* file = std::fopen(config.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    const app::CCapiSetup setup = app::ProbeCapiSetup();
    EXPECT_EQ(setup.m_strLibrary, "libcapi20.so.3");
    EXPECT_EQ(setup.m_strRemote, "rcapi:127.0.0.1:9");
    EXPECT_EQ(setup.m_strConfigFile, config);
    std::remove(config.c_str());
    rmdir(folder);
}

}  // namespace
