/*
 * Pins the rules for the dial and help flags and the detection of unknown long options. Each case
 * puts a program name in front, because both parsers take the full argument vector with that name
 * first. Each case then compares the number and help flag, or the list of unknown options.
 */
#include <gtest/gtest.h>

#include "app/CommandLineInfo.h"
#include "app/LongOptions.h"

namespace {

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* dialNumber;
    bool showHelp;
};

// Traced from the table: a flag is a parameter starting with "-" or "/", and only its next
// character counts. "d" empties the number, and the plain parameters after it are appended, so
// "-d", "030", "1234" gives "0301234". "?", "h" or "H" set help and stop the appending, but keep
// the number already read. Any other flag leaves the state as it was. From "--webEngineArgs" on,
// nothing is read.
const Case kCases[] = {
    {"nothing", {}, "", false},
    {"dial", {"-d", "0301234"}, "0301234", false},
    {"dial split over parameters", {"-d", "030", "1234"}, "0301234", false},
    {"dial in three parts", {"-d", "0", "301", "234"}, "0301234", false},
    {"dial flag without number", {"-d"}, "", false},
    {"second dial flag empties the number", {"-d", "123", "-d", "456"}, "456", false},
    {"upper-case and slash dial flags", {"/D", "77", "/d", "88"}, "88", false},
    {"rest of a dial flag is ignored", {"-d5551234"}, "", false},
    {"any word beginning with d is a dial flag", {"/dial", "42"}, "42", false},
    {"help", {"-?"}, "", true},
    {"help, slash", {"/?"}, "", true},
    {"help, lower h", {"-h"}, "", true},
    {"help, upper H", {"-H"}, "", true},
    {"number after help is ignored", {"-?", "0301234"}, "", true},
    {"help after dial keeps the number", {"-d", "0301234", "-?"}, "0301234", true},
    {"plain parameter without flag is ignored", {"file.txt"}, "", false},
    {"other flags are ignored and keep the state", {"-d", "12", "-x", "34"}, "1234", false},
    {"a lone dash is a flag of no meaning", {"-d", "1", "-", "2"}, "12", false},
    {"the engine's arguments are not ours",
     {"-d", "1", "--webEngineArgs", "--x", "2", "-?"},
     "1",
     false},
    {"empty parameters", {"", "-d", "", "5"}, "5", false},
    {"binary parameters", {"-d", "\xff\xfe", "\x01\x02", "/\x80"}, "\xff\xfe\x01\x02", false},
    {"binary flag", {"-\xff", "-\x00"}, "", false},
};

TEST(CommandLine, EveryRuleOfTheDialAndHelpFlags) {
    for (const Case& c : kCases) {
        // A fresh object per case, so no number or help flag carries over from the previous case.
        app::CQuorbelCommaldLineInfo info;
        std::vector<std::string> arguments{"quorbel"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        info.ParseCommandLine(arguments);
        EXPECT_EQ(info.m_strDialNumber, c.dialNumber) << c.name;
        EXPECT_EQ(info.m_bShowHelp, c.showHelp) << c.name;
    }
}

struct LongOptionCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> unknown;
};

TEST(CommandLine, UnknownLongOptionsAreNamed) {
    // Only words starting with two dashes are checked. A bare "--" and the program's own three
    // options are not reported. Everything from "--webEngineArgs" on belongs to the engine, so
    // only options before it are named. An option with a value, such as "--dial=2", is reported
    // whole.
    const std::vector<LongOptionCase> cases = {
        {"none", {"-d", "0301234"}, {}},
        {"the program's own", {"--verbose", "--help", "--version"}, {}},
        {"unknown", {"--verbos", "-d", "1", "--dial=2"}, {"--verbos", "--dial=2"}},
        {"a plain double dash", {"--"}, {}},
        {"the engine's arguments", {"--webEngineArgs", "--remote-debugging-port=1"}, {}},
        {"unknown before the engine's", {"--x", "--webEngineArgs", "--y"}, {"--x"}},
        {"binary", {"--\xff\x01"}, {"--\xff\x01"}},
    };
    for (const LongOptionCase& c : cases) {
        std::vector<std::string> arguments{"quorbel"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(app::UnknownLongOptions(arguments), c.unknown) << c.name;
    }
}

}  // namespace
