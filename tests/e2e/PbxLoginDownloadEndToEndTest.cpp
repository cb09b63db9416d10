// The PBX's pages behind an HTTP login, and a file that a page hands over,
// through the program's relay and libcapi20 to the simulator on a 64 kbit/s
// line.
#include <gtest/gtest.h>

#include "sim/PbxSite.h"
#include "tests/e2e/LoginDownloadSuite.h"

namespace {

// The simulator's own pages.
struct SimulatedPbx {
    static constexpr const char* kProtected = "/geschuetzt";
    static inline const QString kGrantedTitle = QStringLiteral("Geschützter Bereich – TK 2408");
    static inline const QString kRefusedTitle = QStringLiteral("Anmeldung erforderlich – TK 2408");
    static constexpr const char* kUser = "admin";
    static constexpr const char* kPassword = "geheim";
    static constexpr const char* kRealm = "TK 2408 Fernwartung";
    static constexpr const char* kDownload = "/sicherung";
    static constexpr const char* kFileName = "sicherung.cfg";
    static constexpr const char* kSuggestedName = "tk2408-sicherung.cfg";

    static void Start() {
        e2etest::ProgramCallTest::StartProgram(
            {"--port", "0", "--dial-delay", "0", "--rate", "64000"},
            QStringLiteral("Übersicht – TK 2408"));
    }
    static void Stop() { e2etest::ProgramCallTest::StopProgram(); }
    static std::string FileBytes() { return sim::CPbxSite::Backup(); }
    // The simulator's pictures come from the screenshot test.
    static void Picture(const char*, QWidget*) {}
};

[[maybe_unused]] testing::Environment* const kFarEnd =
    testing::AddGlobalTestEnvironment(new e2etest::CFarEndEnvironment<SimulatedPbx>);

}  // namespace

namespace e2etest {
INSTANTIATE_TYPED_TEST_SUITE_P(Simulator, LoginDownloadTest, testing::Types<SimulatedPbx>);
}  // namespace e2etest
