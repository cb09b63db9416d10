/*
 * Handles the long options apart from the program's own flags. Parse sets a flag for each of
 * --help, --version and --verbose it meets. UnknownLongOptions collects every other "--" argument
 * up to the engine's flag, and the two text functions give what --help and --version print.
 */
#include "app/LongOptions.h"

#include "app/CommandLineInfo.h"
#include "res/ProgramFacts.h"

namespace app {

CLongOptions CLongOptions::Parse(const std::vector<std::string>& arguments) {
    CLongOptions options;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Flags only accumulate, so repeats and order make no difference.
        options.m_bHelp = options.m_bHelp || argument == "--help";
        options.m_bVersion = options.m_bVersion || argument == "--version";
        options.m_bVerbose = options.m_bVerbose || argument == "--verbose";
    }
    return options;
}

std::vector<std::string> UnknownLongOptions(const std::vector<std::string>& arguments) {
    std::vector<std::string> unknown;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The engine's flag ends the scan; what follows is never reported.
        if (argument == CQuorbelCommaldLineInfo::kEngineArgumentsFlag) break;
        // Skips plain parameters, short flags such as "-d", and a bare "--". For example, "-d" and
        // "--" are passed over, while "--foo" is reported.
        if (argument.size() <= 2 || argument.rfind("--", 0) != 0) continue;
        // The three known long options are never reported as unknown.
        if (argument != "--help" && argument != "--version" && argument != "--verbose") {
            unknown.push_back(argument);
        }
    }
    return unknown;
}

std::string UsageText() {
    // The usage text goes to stdout for --help; it ends with a newline, so the caller adds none.
    return "Aufruf: quorbel [-d NUMMER] [-?] [--verbose]\n"
           "       quorbel --help | --version\n"
           "\n"
           "Wählt eine ISDN-Telefonanlage über CAPI 2.0 an und zeigt ihre\n"
           "Konfigurationsseiten im Programmfenster.\n"
           "\n"
           "  -d NUMMER   nach dem Start NUMMER wählen; Teile danach werden angehängt\n"
           "              (-d 030 1234 wählt 0301234)\n"
           "  -?, -h      Hilfe zur Befehlszeile im Programmfenster zeigen\n"
           "  --verbose   Meldungen der Browser-Engine auf stderr ausgeben\n"
           "  --help      diese Hilfe ausgeben und beenden\n"
           "  --version   Version ausgeben und beenden\n"
           "\n"
           "Umgebung:\n"
           "  QUORBEL_CAPI=rcapi:HOST:PORT   CAPI-Server wählen, statt ~/.capi20rc\n"
           "                                 oder /etc/capi20.conf zu lesen\n"
           "  QUORBEL_CAPI_TRACE=1           Protokoll der CAPI-Bibliothek einschalten\n"
           "\n"
           "Ausprobieren ohne ISDN: quorbel-pbxsim --port 0 startet eine simulierte\n"
           "Anlage und nennt ihren Port; dann QUORBEL_CAPI=rcapi:127.0.0.1:PORT quorbel -d "
           "0301234\n";
}

std::string VersionText() {
    // Name and version separated by a space, ending with a newline.
    return std::string(res::kProgramName) + " " + res::kProgramVersion + "\n";
}

}  // namespace app
