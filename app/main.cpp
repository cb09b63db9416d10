/*
 * Parses the long options first. Help and version are printed and the program leaves before the
 * engine or any Qt object is set up. Otherwise it prepares the engine, builds the application with
 * the default bridge parts, warns about unknown options, and runs InitInstance and then the event
 * loop.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/DefaultParts.h"
#include "app/LongOptions.h"
#include "app/QuorbelApp.h"
#include "browser/EngineFlags.h"

int main(int argc, char** argv) {
    const app::CLongOptions options =
        app::CLongOptions::Parse(std::vector<std::string>(argv, argv + argc));
    if (options.m_bHelp || options.m_bVersion) {
        const std::string text = options.m_bHelp ? app::UsageText() : app::VersionText();
        std::fputs(text.c_str(), stdout);
        // A failed flush of stdout shows as exit status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    browser::PrepareEngine(options.m_bVerbose);
    app::CQuorbelApp application(argc, argv, app::DefaultBridgeParts());
    // Unknown options are taken from the arguments the application holds after its construction;
    // each one gets a warning and the run goes on.
    for (const std::string& option : app::UnknownLongOptions(application.Arguments())) {
        std::fprintf(stderr, "quorbel: unbekannte Option %s wird ignoriert\n", option.c_str());
    }
    // The event loop is never entered when initialisation fails.
    if (!application.InitInstance()) return 1;
    return application.exec();
}
