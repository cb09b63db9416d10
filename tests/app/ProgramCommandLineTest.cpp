// The built program asked for its usage or version, as from a terminal
// without any display: it answers on stdout and ends without a window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "res/ProgramFacts.h"

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(int fd) {
    std::string text;
    std::array<char, 4096> buffer{};
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), static_cast<size_t>(n));
    }
    return text;
}

// Runs the program with no display of any kind in its environment.
Outcome RunProgram(const std::vector<std::string>& arguments) {
    char errPath[] = "/tmp/quorbel-stderr-XXXXXX";
    const int errFd = mkstemp(errPath);
    int outPipe[2];
    if (errFd < 0 || pipe(outPipe) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        close(outPipe[0]);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
        // A program that does not end by itself is a failure, not a hang.
        alarm(120);
        std::vector<char*> argv{const_cast<char*>(QUORBEL_PROGRAM_PATH)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    Outcome outcome;
    outcome.out = ReadAll(outPipe[0]);
    close(outPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream errFile(errPath);
    std::stringstream err;
    err << errFile.rdbuf();
    outcome.err = err.str();
    close(errFd);
    unlink(errPath);
    return outcome;
}

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool wantsUsage;  // otherwise the version line
};

const Case kCases[] = {
    {"help", {"--help"}, true},
    {"version", {"--version"}, false},
    {"version wins over a dial flag", {"-d", "0301234", "--version"}, false},
    {"help wins over version", {"--version", "--help"}, true},
    {"help with the engine's diagnostics asked for", {"--verbose", "--help"}, true},
};

TEST(ProgramCommandLine, UsageAndVersionOnStdoutWithoutADisplay) {
    const std::string version = std::string("Quorbel ") + res::kProgramVersion + "\n";
    for (const Case& c : kCases) {
        const Outcome outcome = RunProgram(c.arguments);
        EXPECT_EQ(outcome.exitCode, 0) << c.name << "\n" << outcome.err;
        EXPECT_EQ(outcome.err, "") << c.name;
        if (c.wantsUsage) {
            EXPECT_EQ(outcome.out.rfind("Aufruf: quorbel [-d NUMMER] [-?] [--verbose]\n", 0), 0u)
                << c.name << "\n"
                << outcome.out;
            for (const char* option :
                 {"-d NUMMER", "-?, -h", "--verbose", "--help", "--version", "QUORBEL_CAPI"}) {
                EXPECT_NE(outcome.out.find(option), std::string::npos) << c.name << ": " << option;
            }
        } else {
            EXPECT_EQ(outcome.out, version) << c.name;
        }
    }
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    // Lines stderr must hold once each; Qt may add lines of its own.
    std::vector<std::string> errLines;
};

// A number longer than the connect dialog takes is refused before any
// window opens or any call is made; Qt's own options still reach Qt (without
// a display, only -platform lets the program get that far), and long options
// nobody knows are named on stderr.
TEST(ProgramCommandLine, OverlongNumberIsRefusedBeforeDialling) {
    const std::string limit = "quorbel: Rufnummer nach -d zu lang (höchstens 24 Zeichen)";
    const std::string tooLong(25, '1');
    const std::vector<RefusalCase> cases = {
        {"in one part", {"-platform", "offscreen", "-d", tooLong}, {limit}},
        {"in parts",
         {"-d", "0301234", "-platform", "offscreen", "567890", "1234567890123"},
         {limit}},
        {"of binary bytes", {"-platform", "offscreen", "-d", std::string(25, '\xff')}, {limit}},
        {"with an unknown long option",
         {"-platform", "offscreen", "--waehle", "-d", tooLong, "--webEngineArgs", "--nix"},
         {"quorbel: unbekannte Option --waehle wird ignoriert", limit}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunProgram(c.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        const std::vector<std::string> lines = LinesOf(outcome.err);
        for (const std::string& wanted : c.errLines) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), wanted), 1) << wanted << "\n"
                                                                         << outcome.err;
        }
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("quorbel:") == 0; }),
                  static_cast<std::ptrdiff_t>(c.errLines.size()))
            << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

}  // namespace
