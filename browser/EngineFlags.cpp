#include "browser/EngineFlags.h"

#include <unistd.h>

#include <QLoggingCategory>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace browser {
namespace {

constexpr const char* kFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

struct EngineFlag {
    const char* quiet;
    const char* verbose = nullptr;  // in its place with --verbose; null: the same
};

// One line per switch, each with its reason.
constexpr EngineFlag kEngineFlags[] = {
    // Chromium's own log lines ignore Qt's logging rules; only this switch
    // governs them. Quiet lets nothing below fatal reach the terminal.
    {"--log-level=3", "--log-level=0"},
    // The engine's own texts in pages (the file field's button, form
    // validation) follow its locale, which would come from the desktop's; the
    // program speaks German whatever the desktop's language is.
    {"--lang=de"},
};

// "--log-level=3" and "--log-level" both name "--log-level".
std::string SwitchName(const std::string& flag) {
    return flag.substr(0, flag.find('='));
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// The engine refuses to run as root with its sandbox on.
void AllowEngineAsRoot() {
    if (geteuid() != 0 || std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) return;
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    std::fputs("quorbel: running as root, browser sandbox switched off\n", stderr);
}

}  // namespace

std::vector<std::string> EngineFlags(bool verbose) {
    std::vector<std::string> flags;
    for (const EngineFlag& flag : kEngineFlags) {
        flags.emplace_back(verbose && flag.verbose ? flag.verbose : flag.quiet);
    }
    return flags;
}

std::string MergeEngineFlags(const std::string& existing, const std::vector<std::string>& ours) {
    const std::vector<std::string> given = Words(existing);
    std::string merged = existing;
    for (const std::string& flag : ours) {
        bool givenAlready = false;
        for (const std::string& word : given) {
            givenAlready = givenAlready || SwitchName(word) == SwitchName(flag);
        }
        if (givenAlready) continue;
        if (!merged.empty() && merged.back() != ' ') merged += ' ';
        merged += flag;
    }
    return merged;
}

void PrepareEngine(bool verbose) {
    AllowEngineAsRoot();
    const char* existing = std::getenv(kFlagsVariable);
    const std::string merged = MergeEngineFlags(existing ? existing : "", EngineFlags(verbose));
    setenv(kFlagsVariable, merged.c_str(), 1);
    // The engine reports its start-up settings through Qt's logging; the
    // program keeps no log, so that report stays off unless asked for. Rules
    // in QT_LOGGING_RULES take precedence over these.
    if (!verbose) QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false"));
}

}  // namespace browser
