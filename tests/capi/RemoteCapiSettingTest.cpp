// Choosing a remote CAPI server through the environment, and the driver the
// library then uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "capi/CapiConstants.h"
#include "capi/CapiInterface.h"
#include "capi/CapiOperations.h"
#include "capi/RemoteCapiSetting.h"
#include "tests/support/FakeCapiLibrary.h"

namespace capi::test {
namespace {

using testsupport::FakeCapiLibrary;

// Input text, whether Parse must accept it, and the driver, host and port expected when it does.
struct ParseCase {
    const char* text;
    bool valid;
    const char* driver;
    const char* host;
    int port;
};

// Valid text has the form driver:host:port. The refusals cover a missing or empty part, an extra
// colon, blanks in the driver or host or before the port, and non-digit, signed or overflowing
// ports. They also cover the edges 0 and 65535, while 1 and 65534 pass.
const ParseCase kParseCases[] = {
    {"rcapi:127.0.0.1:2662", true, "rcapi", "127.0.0.1", 2662},
    {"fritzbox:fritz.box:5031", true, "fritzbox", "fritz.box", 5031},
    {"rcapi:pbx-1:1", true, "rcapi", "pbx-1", 1},
    {"rcapi:host:65534", true, "rcapi", "host", 65534},
    {"", false, "", "", 0},
    {"rcapi", false, "", "", 0},
    {"rcapi:127.0.0.1", false, "", "", 0},
    {":127.0.0.1:2662", false, "", "", 0},
    {"rcapi::2662", false, "", "", 0},
    {"rcapi:127.0.0.1:", false, "", "", 0},
    {"rcapi:127.0.0.1:0", false, "", "", 0},
    {"rcapi:127.0.0.1:65535", false, "", "", 0},
    {"rcapi:127.0.0.1:99999999999", false, "", "", 0},
    {"rcapi:127.0.0.1:26a2", false, "", "", 0},
    {"rcapi:127.0.0.1:-5", false, "", "", 0},
    {"rcapi:127.0.0.1: 2662", false, "", "", 0},
    {"rc api:127.0.0.1:2662", false, "", "", 0},
    {"rcapi:a:b:2662", false, "", "", 0},
    {"rcapi:bad host:2662", false, "", "", 0},
};

TEST(RemoteCapiSetting, ParsesOrRefuses) {
    for (const ParseCase& test : kParseCases) {
        std::string error;
        const auto setting = CRemoteCapiSetting::Parse(test.text, error);
        // ASSERT stops the loop at the first wrong verdict, and every refusal must also fill error
        // with a reason.
        ASSERT_EQ(setting.has_value(), test.valid) << test.text;
        if (!test.valid) {
            EXPECT_FALSE(error.empty()) << test.text;
            continue;
        }
        EXPECT_EQ(setting->Driver(), test.driver);
        EXPECT_EQ(setting->Host(), test.host);
        EXPECT_EQ(setting->Port(), test.port);
    }
    // A 300-character host is refused, even though each of its characters would be allowed on its
    // own.
    const std::string longName(300, 'h');
    std::string error;
    EXPECT_FALSE(CRemoteCapiSetting::Parse("rcapi:" + longName + ":2662", error));
}

// Sets the variable for one scope, or removes it when value is null. The destructor always removes
// it rather than restoring an earlier value. The name is kept by pointer, so it must outlive the
// object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_Name(name) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() { unsetenv(m_Name); }

private:
    const char* m_Name;
};

// firstCalls is the exact order in which the fake sees calls during construction and one
// CapiInstalled. complains says whether stderr must mention QUORBEL_CAPI.
struct ApplyCase {
    const char* name;
    const char* value;  // null: variable unset
    std::vector<std::string> firstCalls;
    bool complains;
};

// Only a valid setting puts getDriver, setDriver, setHost and setPort between registerDebug and
// installed. Unset or malformed text goes straight to installed, the malformed one with a
// complaint.
const ApplyCase kApplyCases[] = {
    {"ValidSettingGoesInBeforeAnyOtherCall",
     "rcapi:127.0.0.1:2662",
     {"registerDebug", "getDriver", "setDriver", "setHost", "setPort", "installed"},
     false},
    {"UnsetLeavesTheLibrarysOwnConfiguration", nullptr, {"registerDebug", "installed"}, false},
    {"MalformedIsRefusedAndIgnored", "rcapi:127.0.0.1", {"registerDebug", "installed"}, true},
};

class RemoteSettingApplied : public testing::TestWithParam<ApplyCase> {};

TEST_P(RemoteSettingApplied, ReachesTheLibrary) {
    const ApplyCase& test = GetParam();
    ScopedVariable variable(CRemoteCapiSetting::kVariable, test.value);
    // Removed for the test's span, so every case runs with the trace variable unset.
    ScopedVariable trace("QUORBEL_CAPI_TRACE", nullptr);
    FakeCapiLibrary fake;
    const CapiEntryPoints table = fake.Table();
    // Only the constructor's output is captured, since that is where a malformed setting must be
    // complained about.
    testing::internal::CaptureStderr();
    CCapiInterface capi(&table);
    const std::string complaint = testing::internal::GetCapturedStderr();
    // Called after the capture, so installed is the last entry in the expected call list.
    capi.CapiInstalled();

    EXPECT_EQ(fake.State().calls, test.firstCalls);
    EXPECT_EQ(complaint.find("QUORBEL_CAPI") != std::string::npos, test.complains) << complaint;
    if (test.value != nullptr && !test.complains) {
        EXPECT_EQ(fake.driver, "rcapi");
        EXPECT_EQ(fake.host, "127.0.0.1");
        EXPECT_EQ(fake.port, 2662);
    }
    // The library's debug output goes nowhere.
    ASSERT_NE(fake.debugPrinter, nullptr);
}

// The library named its driver already (its file's REMOTE line, read at the
// start-up check), and is still connected to that server: naming ours now
// would make it report a driver other than the one it talks to.
TEST(RemoteSetting, DriverTheLibraryNamedIsKept) {
    // The fake already reports fritzbox, so the constructor stops after getDriver: the driver
    // stays unchanged and no setDriver, setHost or setPort follows.
    ScopedVariable variable(CRemoteCapiSetting::kVariable, "rcapi:127.0.0.1:2662");
    FakeCapiLibrary fake;
    fake.driver = "fritzbox";
    const CapiEntryPoints table = fake.Table();
    CCapiInterface capi(&table);
    EXPECT_EQ(fake.driver, "fritzbox");
    EXPECT_EQ(fake.State().calls, (std::vector<std::string>{"registerDebug", "getDriver"}));
}

INSTANTIATE_TEST_SUITE_P(Environment, RemoteSettingApplied, testing::ValuesIn(kApplyCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The driver is the one the library reports after reading its configuration,
// whatever the program asked for; one whose frames cannot be checked is not
// used.
struct DriverCase {
    // driver is what the fake reports, and used is whether StartCapi keeps the registration.
    const char* name;
    const char* driver;  // null: the library cannot tell
    bool used;
};

// Empty, standard, rcapi and fritzbox are accepted; the name misdn, or no getDriver entry at all,
// is refused.
const DriverCase kDriverCases[] = {
    {"LocalDevice", "", true},         {"NamedDevice", "standard", true},
    {"Rcapi", "rcapi", true},          {"Fritzbox", "fritzbox", true},
    {"UnknownDriver", "misdn", false}, {"LibraryCannotTell", nullptr, false},
};

class DriverReported : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverReported, DecidesWhetherTheRegistrationIsUsed) {
    const DriverCase& test = GetParam();
    ScopedVariable variable(CRemoteCapiSetting::kVariable, nullptr);
    FakeCapiLibrary fake;
    fake.driver = test.driver ? test.driver : "";
    CapiEntryPoints table = fake.Table();
    // Nulling getDriver stands for a library that cannot report its driver at all.
    if (!test.driver) table.getDriver = nullptr;
    CCapiOperations capi(&table);
    testing::internal::CaptureStderr();
    // StartCapi registers first and only then judges the reported driver; the complaint captured
    // here names the CAPI driver.
    const int started = capi.StartCapi();
    const std::string complaint = testing::internal::GetCapturedStderr();
    EXPECT_EQ(started, test.used ? 0 : 1);
    EXPECT_EQ(capi.m_bRegistered.load(), test.used);
    EXPECT_EQ(complaint.find("CAPI driver") != std::string::npos, !test.used) << complaint;
    if (!test.used) {
        // A refused driver turns a successful registration into Info::RegOsResourceError and a
        // StartCapi result of 1.
        EXPECT_EQ(capi.m_dwLastResult.load(), Info::RegOsResourceError);
        // The registration the library made is given back at once.
        EXPECT_EQ(fake.State().applId, 0u);
        EXPECT_FALSE(capi.ReceiveThreadRunning());
    }
    capi.StopCapi();
}

INSTANTIATE_TEST_SUITE_P(Library, DriverReported, testing::ValuesIn(kDriverCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace capi::test
