#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "call/CallOptions.h"
#include "call/CallRun.h"
#include "call/ChildCommand.h"
#include "call/CommandPath.h"
#include "call/ExitStatus.h"
#include "call/Progress.h"
#include "call/SignalWatch.h"
#include "gateway/CapiBridgeParts.h"
#include "platform/Profile.h"
#include "res/ProfileNames.h"
#include "res/ProgramFacts.h"

namespace {

// The own MSN of the program's settings, when it is one the line takes.
std::string SavedOwnMsn(const call::CProgress& progress) {
    const std::string saved =
        platform::CProfile::GetProfileString(res::kDialSection, res::kOwnMsnEntry);
    if (saved.empty() || call::IsDialString(saved)) return saved;
    progress.Step("Die gespeicherte eigene MSN \"" + saved +
                  "\" ist keine Rufnummer; gewählt wird ohne MSN.");
    return {};
}

gateway::BridgeParts CallBridgeParts() {
    gateway::BridgeParts parts = gateway::CapiBridgeParts();
    // Nobody looks at a status page here, and a script could take one for
    // the PBX's answer.
    parts.statusPage = false;
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask.
    call::CSignalWatch::BlockSignals();
    const std::vector<int> inherited = call::InheritedDescriptors();

    std::string error;
    const auto options = call::ParseCallOptions(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "quorbel-call: %s\n%s", error.c_str(), call::UsageText().c_str());
        return call::ExitStatus::kUsage;
    }
    if (options->help || options->version) {
        const std::string text = options->help ? call::UsageText()
                                               : std::string("quorbel-call (") + res::kProgramName +
                                                     ") " + res::kProgramVersion + "\n";
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const call::CProgress progress(options->quiet);
    // A COMMAND that cannot run costs no call.
    const call::CommandPath found = call::FindCommand(options->command.front());
    if (found.failure != 0) {
        progress.Error(options->command.front() + (found.failure == call::ExitStatus::kNotFound
                                                       ? ": Befehl nicht gefunden"
                                                       : ": Befehl nicht ausführbar"));
        return found.failure;
    }

    QCoreApplication application(argc, argv);
    call::CCallRun::Setup setup;
    setup.number = options->number;
    setup.ownMsn = options->msn ? *options->msn : SavedOwnMsn(progress);
    setup.commandPath = found.path;
    setup.command = options->command;
    setup.inherited = inherited;
    setup.timeout = options->timeout;
    int status = call::ExitStatus::kCallFailed;
    call::CCallRun run(std::move(setup), CallBridgeParts(), progress, [&](int finished) {
        status = finished;
        QCoreApplication::exit(0);
    });
    call::CSignalWatch signalWatch(
        [&run](int signal, bool fromTerminal) { run.OnSignal(signal, fromTerminal); });
    // The loop may only start once the run has a chance to end it.
    QMetaObject::invokeMethod(
        &application, [&] { run.Start(); }, Qt::QueuedConnection);
    application.exec();
    return status;
}
