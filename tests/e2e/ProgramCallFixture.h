#pragma once

// The program, once for all cases of a test binary, with a call through
// libcapi20 to the PBX simulator standing at the start of each case; the
// dialogs that come up meanwhile are handed to the case. What the program is
// started with (the simulator's options, its own arguments, its home folder
// and its status page template) is the test's to choose.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DefaultParts.h"
#include "app/MainFrame.h"
#include "app/QuorbelApp.h"
#include "app/QuorbelView.h"
#include "browser/Download.h"
#include "gateway/IsdnBridge.h"
#include "isdn/CallOwner.h"
#include "tests/support/CapiLibrary.h"
#include "tests/support/DialogWatch.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/IsolatedUser.h"
#include "tests/support/PageScript.h"
#include "tests/support/SimProcess.h"

namespace e2etest {

using testsupport::RunUntil;

// Where the program keeps its settings and the browser its files.
enum class Home {
    // A temporary home with the per-user folders inside it, set apart.
    Isolated,
    // A temporary home with the per-user folders at their defaults under it,
    // as on a user's machine, so that a listing sees every place written.
    Plain,
};

// How the program is started.
struct ProgramSetup {
    std::vector<std::string> simArgs;
    // The title of the PBX's start page, which a call up shows.
    QString startTitle;
    // The program's own arguments, after its name.
    std::vector<std::string> arguments;
    Home home = Home::Isolated;
    QString templatePath = QStringLiteral(QUORBEL_SHIPPED_TEMPLATE);
    // The idle time after which the program hangs up; the product's unless set.
    std::optional<uint32_t> idleTimeoutMs = std::nullopt;
};

class ProgramCallTest : public testing::Test {
public:
    // The simulator's PBX number, which CallUp() dials unless told otherwise.
    static constexpr const char* kPbxNumber = "0301234";

    // Starts the simulator and the program against it, once until
    // StopProgram(); Running() tells whether both came up.
    static void StartProgram(const ProgramSetup& setup) {
        if (s_started || !testsupport::CapiLibraryInstalled()) return;
        s_started = true;
        s_startTitle = setup.startTitle;
        s_home = MakeHome(setup.home).release();
        s_sim = new testsupport::CSimProcess(setup.simArgs);
        if (s_sim->Port() == 0) return;
        s_simPort = s_sim->Port();
        s_sim->SelectForCapi();
        static std::vector<std::string> arguments;
        static std::vector<char*> argv;
        static int argc = 0;
        arguments = setup.arguments;
        arguments.insert(arguments.begin(), "quorbel");
        argv.clear();
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        argc = static_cast<int>(arguments.size());
        gateway::BridgeParts parts = app::DefaultBridgeParts();
        parts.templatePaths = {setup.templatePath.toStdString()};
        if (setup.idleTimeoutMs) parts.idleTimeoutMs = *setup.idleTimeoutMs;
        s_app = new app::CQuorbelApp(argc, argv.data(), std::move(parts));
        if (!s_app->InitInstance()) {
            delete s_app;
            s_app = nullptr;
            return;
        }
        // A stopped clock: no page is ever old enough to be offered to go
        // back to, so no call shows the offer, however slow the machine.
        // The test of going back sets a clock of its own.
        View().SetResumeClock([] { return std::int64_t{0}; });
    }
    // Starts the simulator with these options and the program against it;
    // the PBX's start page has the title given.
    static void StartProgram(const std::vector<std::string>& simArgs, const QString& startTitle) {
        StartProgram(ProgramSetup{simArgs, startTitle, {}});
    }
    static bool Running() { return s_app != nullptr; }
    // Whether libcapi20 and the simulator are there to start the program against.
    static bool SimulatorUp() { return s_sim && s_sim->Port() != 0; }
    // Ends the program and the simulator; the home folder stays for a look.
    static void EndProgram() {
        delete s_app;
        s_app = nullptr;
        delete s_sim;
        s_sim = nullptr;
    }
    static void StopProgram() {
        s_started = false;
        s_simPort = 0;
        EndProgram();
        delete s_home;
        s_home = nullptr;
    }

protected:
    // The simulator's options for a suite that restarts it between cases:
    // no dial delay, the line's rate, and once it runs, its first port,
    // followed by the case's own.
    static std::vector<std::string> SimArgs(const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--dial-delay", "0",      "--rate",
                                      "64000",        "--port", std::to_string(s_simPort)};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // The simulator again, with the case's options, on the port the
    // program's CAPI binding knows.
    static bool RestartSim(const std::vector<std::string>& extra) {
        s_sim->Stop();
        delete s_sim;
        s_sim = new testsupport::CSimProcess(SimArgs(extra));
        return s_sim->Port() == s_simPort;
    }

    void SetUp() override {
        if (!s_app) GTEST_SKIP() << "libcapi20.so.3 or the PBX simulator is missing";
        ASSERT_TRUE(CallUp());
    }
    void TearDown() override {
        if (s_app) CallDown();
    }

    static app::CQuorbelView& View() { return *s_app->MainFrame()->View(); }
    static gateway::CIsdnBridge& Bridge() { return *s_app->Bridge(); }
    static int Status() { return Bridge().Report().status; }

    static bool PageShown(const QString& title) {
        return View().title() == title && !View().IsBusy();
    }
    // A call to the PBX stands and shows its start page, made now if none does.
    static testing::AssertionResult CallUp(const char* number = kPbxNumber) {
        if (Status() == isdn::STATUS_CONNECTED) return testing::AssertionSuccess();
        if (!Bridge().StartCall(number, ""))
            return testing::AssertionFailure() << "call refused in status " << Status();
        if (!RunUntil([] { return PageShown(s_startTitle); }, 60000))
            return testing::AssertionFailure()
                   << "shows " << View().title().toStdString() << " in status " << Status();
        return testing::AssertionSuccess();
    }
    // The call is over once the relay is off and the status page is back.
    static bool CallDown() {
        Bridge().EndCall();
        return RunUntil(
            [] {
                return Status() == isdn::STATUS_READY && !Bridge().RelayActive() &&
                       View().url().path() == QStringLiteral("/HttpStatus.html") &&
                       !View().IsBusy();
            },
            30000);
    }
    static void Go(const QString& path) {
        View().page()->runJavaScript(QStringLiteral("location.href = '%1'").arg(path));
    }
    // Runs a script in the page shown and waits for its result.
    static QVariant RunScript(const QString& script) {
        return testsupport::RunPageScript(*View().page(), script);
    }
    static QString PageText() {
        return RunScript(QStringLiteral("document.body ? document.body.innerText : ''")).toString();
    }

    // Hands every dialog of the kind that comes up meanwhile to the
    // handler, which must end it, and gives their number.
    template <typename Dialog>
    static int WithDialogs(const std::function<void(Dialog*)>& handler,
                           const std::function<void()>& action) {
        return testsupport::WithDialogs<Dialog>(action, handler);
    }

    // Goes to the page at path, which hands over a file, and saves it as
    // target (declines the save dialog when target is empty); the download,
    // or null when none started.
    static browser::CDownload* StartDownload(const QString& path, const QString& target) {
        browser::CDownload* download = nullptr;
        const auto connection =
            QObject::connect(&View(), &app::CQuorbelView::DownloadStarted,
                             [&download](browser::CDownload* started) { download = started; });
        s_suggested.clear();
        WithDialogs<QFileDialog>(
            [&](QFileDialog* dialog) {
                s_suggested = dialog->selectedFiles().value(0);
                if (target.isEmpty()) return dialog->reject();
                EXPECT_TRUE(testsupport::AnswerFileDialog(dialog, target));
            },
            [&] {
                Go(path);
                RunUntil([&] { return download != nullptr || !s_suggested.isEmpty(); }, 30000);
            });
        QObject::disconnect(connection);
        return download;
    }

    static QStringList Entries(const QTemporaryDir& folder) {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // The name the save dialog offered, in the folder it offered.
    static inline QString s_suggested;
    static inline QString s_startTitle;
    static inline QTemporaryDir* s_home = nullptr;
    static inline testsupport::CSimProcess* s_sim = nullptr;
    static inline uint16_t s_simPort = 0;
    static inline app::CQuorbelApp* s_app = nullptr;
    static inline bool s_started = false;

private:
    static std::unique_ptr<QTemporaryDir> MakeHome(Home home) {
        if (home == Home::Isolated) return testsupport::IsolateUser();
        auto folder = std::make_unique<QTemporaryDir>();
        setenv("HOME", folder->path().toLocal8Bit().constData(), 1);
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            unsetenv(name);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
        return folder;
    }
};

}  // namespace e2etest
