// The command line of quorbel-call, the search for COMMAND, the address in
// its arguments, and the status of a dial that failed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "call/CallOptions.h"
#include "call/ChildCommand.h"
#include "call/CommandPath.h"
#include "call/ExitStatus.h"

namespace {

using call::CallOptions;
using call::ParseCallOptions;

// One table row: args are the words handed to ParseCallOptions, with no program name in front, and
// usable says whether a value must come back.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    bool usable;
};

class CallOptionsParse : public testing::TestWithParam<ParseCase> {};

// Only acceptance is checked here; the error text is streamed into the failure message so that a
// wrong verdict shows what the parser said.
TEST_P(CallOptionsParse, TakesOnlyAUsableCommandLine) {
    std::string error;
    const auto options = ParseCallOptions(GetParam().args, error);
    EXPECT_EQ(options.has_value(), GetParam().usable) << error;
    // A refused line always says why.
    if (!options) {
        EXPECT_FALSE(error.empty());
    }
}

// Each row is named by its name field through the lambda, so names must be unique. Words after
// "--" belong to COMMAND even when they look like options. An empty MSN is accepted but "12 3" is
// not. A timeout is refused when it is zero, negative, has a unit suffix, or is as large as 1e300.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallOptionsParse,
    testing::Values(
        ParseCase{"Plain", {"0301234", "--", "curl", "{url}"}, true},
        ParseCase{"AllOptions",
                  {"--msn", "123", "--timeout", "2.5", "--quiet", "0301234", "--", "true"},
                  true},
        ParseCase{"JoinedValues", {"--msn=123", "--timeout=30", "0301234", "--", "x"}, true},
        ParseCase{"EmptyMsn", {"--msn", "", "0301234", "--", "true"}, true},
        ParseCase{"CommandOptionsAreCommands", {"0301234", "--", "ls", "--msn", "-q"}, true},
        ParseCase{"NoSeparator", {"0301234", "true"}, false},
        ParseCase{"NoCommand", {"0301234", "--"}, false},
        ParseCase{"EmptyCommand", {"0301234", "--", ""}, false},
        ParseCase{"NoNumber", {"--", "true"}, false},
        ParseCase{"NumberWithLetters", {"030abc", "--", "true"}, false},
        ParseCase{"NumberTooLong", {std::string(25, '1'), "--", "true"}, false},
        ParseCase{"MsnNotANumber", {"--msn", "12 3", "0301234", "--", "true"}, false},
        ParseCase{"MsnWithoutValue", {"0301234", "--msn"}, false},
        ParseCase{"TimeoutZero", {"--timeout", "0", "0301234", "--", "true"}, false},
        ParseCase{"TimeoutNegative", {"--timeout", "-5", "0301234", "--", "true"}, false},
        ParseCase{"TimeoutWords", {"--timeout", "1m", "0301234", "--", "true"}, false},
        ParseCase{"TimeoutHuge", {"--timeout", "1e300", "0301234", "--", "true"}, false},
        ParseCase{"UnknownOption", {"--verbose", "0301234", "--", "true"}, false}),
    [](const testing::TestParamInfo<ParseCase>& row) { return row.param.name; });

// "2.5" for the timeout comes back as 2500 ms, "-q" sets quiet like "--quiet", and "-o" after "--"
// stays part of the command.
TEST(CallOptions, KeepsWhatWasAskedFor) {
    std::string error;
    const auto options = ParseCallOptions(
        {"--timeout", "2.5", "--msn", "77", "-q", "0301234", "--", "curl", "-o", "x"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->number, "0301234");
    EXPECT_EQ(options->msn, "77");
    EXPECT_EQ(options->timeout, std::chrono::milliseconds(2500));
    EXPECT_TRUE(options->quiet);
    EXPECT_EQ(options->command, (std::vector<std::string>{"curl", "-o", "x"}));
}

// A folder on PATH with a runnable file, a file that may not run and a
// folder, each named as a command.
class CommandSearch : public testing::Test {
protected:
    // mkdtemp rewrites the X's in place, so the pattern must be a writable array. The temporary
    // folder goes first on PATH, followed by /usr/bin and /bin, so that "sh" is still found. An
    // unset PATH is saved as an empty string and restored that way.
    void SetUp() override {
        char pattern[] = "/tmp/quorbel-call-path-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        m_dir = pattern;
        Write("runs", 0755);
        Write("norun", 0644);
        std::filesystem::create_directory(m_dir + "/folder");
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        setenv("PATH", (m_dir + ":/usr/bin:/bin").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", m_oldPath.c_str(), 1);
        std::filesystem::remove_all(m_dir);
    }
    // The permissions are set after the stream has created the file, which gives "runs" and
    // "norun" the same content but different modes.
    void Write(const std::string& name, mode_t mode) const {
        std::ofstream(m_dir + "/" + name) << "#!/bin/sh\n";
        chmod((m_dir + "/" + name).c_str(), mode);
    }

    std::string m_dir;
    std::string m_oldPath;
};

// Bare names are looked up on PATH, while names holding a slash are checked as given. A file
// without execute permission and a folder both give kNotExecutable, a missing name gives
// kNotFound, and failure is 0 when the command can run.
TEST_F(CommandSearch, FindsWhatExecvpWouldRunAndTellsWhyNot) {
    EXPECT_EQ(call::FindCommand("runs").path, m_dir + "/runs");
    EXPECT_EQ(call::FindCommand("sh").failure, 0);
    EXPECT_EQ(call::FindCommand(m_dir + "/runs").failure, 0);
    EXPECT_EQ(call::FindCommand("norun").failure, call::ExitStatus::kNotExecutable);
    EXPECT_EQ(call::FindCommand("folder").failure, call::ExitStatus::kNotExecutable);
    EXPECT_EQ(call::FindCommand(m_dir + "/norun").failure, call::ExitStatus::kNotExecutable);
    EXPECT_EQ(call::FindCommand(m_dir).failure, call::ExitStatus::kNotExecutable);
    EXPECT_EQ(call::FindCommand("quorbel-call-nowhere").failure, call::ExitStatus::kNotFound);
    EXPECT_EQ(call::FindCommand(m_dir + "/absent").failure, call::ExitStatus::kNotFound);
}

// Every complete "{url}" is replaced. Replaced text is not scanned again, so an address that
// itself reads "{url}" is inserted only once.
TEST(CommandArguments, EveryUrlMarkBecomesTheAddress) {
    const std::string url = "http://localhost:4711";
    EXPECT_EQ(call::WithUrl("{url}/sicherung", url), url + "/sicherung");
    EXPECT_EQ(call::WithUrl("{url}{url}", url), url + url);
    EXPECT_EQ(call::WithUrl("-o", url), "-o");
    // The address itself holds no mark, and a half one stays as it is.
    EXPECT_EQ(call::WithUrl("{ur}{url", url), "{ur}{url");
    EXPECT_EQ(call::WithUrl("x{url}", "{url}"), "x{url}");
}

// The report of a failed exec must reach this process even when the pipe
// that carries it lies below a descriptor that COMMAND inherits.
TEST(ChildCommand, ExecFailureIsReportedWithAnInheritedDescriptorAboveThePipe) {
    // Descriptor 200 is a copy of stderr that Start is told COMMAND inherits. The exec of a path
    // that does not exist must still come back from Start as kNotFound rather than as a started
    // child.
    const int high = 200;
    ASSERT_EQ(dup2(STDERR_FILENO, high), high);
    call::CChildCommand::Launch launch;
    launch.path = "/nonexistent/quorbel-call-test-command";
    launch.argv = {launch.path};
    launch.inherited = {high};
    int failure = 0;
    std::optional<call::CChildCommand> child = call::CChildCommand::Start(launch, failure);
    close(high);
    EXPECT_FALSE(child.has_value());
    EXPECT_EQ(failure, call::ExitStatus::kNotFound);
    // This reaps a child that Start returned even though the test expects none.
    if (child) waitpid(child->Pid(), nullptr, 0);
}

// Every FarEnd row gives kCallFailed. Reason 0x3301 gives kCallFailed under FarEnd but kNoCapi
// under LinkLost, so the cause is weighed together with the reason.
TEST(FailedDial, NetworkCausesAndLineFailuresAreWorthAnotherTryCapiFaultsAreNot) {
    using isdn::CallEndCause;
    const struct {
        CallEndCause cause;
        uint16_t reason;
        int status;
    } rows[] = {
        {CallEndCause::FarEnd, 0x3491, call::ExitStatus::kCallFailed},
        {CallEndCause::FarEnd, 0x3492, call::ExitStatus::kCallFailed},
        {CallEndCause::FarEnd, 0x34A2, call::ExitStatus::kCallFailed},
        {CallEndCause::FarEnd, 0x3483, call::ExitStatus::kCallFailed},
        {CallEndCause::FarEnd, 0x3495, call::ExitStatus::kCallFailed},
        {CallEndCause::FarEnd, 0x3490, call::ExitStatus::kCallFailed},
        {CallEndCause::FarEnd, 0x2003, call::ExitStatus::kCallFailed},
        // The far side reports the line failed: the next try may get through.
        {CallEndCause::FarEnd, 0x3301, call::ExitStatus::kCallFailed},
        {CallEndCause::LinkLost, 0x3301, call::ExitStatus::kNoCapi},
        {CallEndCause::ProtocolFault, 0x3302, call::ExitStatus::kNoCapi},
        {CallEndCause::OwnHangup, 0x3303, call::ExitStatus::kNoCapi},
    };
    // The reason is printed in hex on failure so it matches the table.
    for (const auto& row : rows)
        EXPECT_EQ(call::StatusForFailedDial({row.cause, row.reason, false}), row.status)
            << std::hex << row.reason << " cause " << static_cast<int>(row.cause);
}

}  // namespace
