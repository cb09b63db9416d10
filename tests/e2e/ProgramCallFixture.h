#pragma once

// The program, once for all cases of a test binary, with a call through
// libcapi20 to the PBX simulator standing at the start of each case; the
// dialogs that come up meanwhile are handed to the case.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/DefaultParts.h"
#include "app/MainFrame.h"
#include "app/QuorbelApp.h"
#include "app/QuorbelView.h"
#include "browser/Download.h"
#include "gateway/IsdnBridge.h"
#include "tests/support/CapiLibrary.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/IsolatedUser.h"
#include "tests/support/SimProcess.h"

namespace e2etest {

using testsupport::RunUntil;

class ProgramCallTest : public testing::Test {
protected:
    // Starts the simulator with these options and the program against it;
    // the PBX's start page has the title given.
    static void StartProgram(const std::vector<std::string>& simArgs, const QString& startTitle) {
        if (!testsupport::CapiLibraryInstalled()) return;
        s_startTitle = startTitle;
        s_home = testsupport::IsolateUser().release();
        s_sim = new testsupport::CSimProcess(simArgs);
        if (s_sim->Port() == 0) return;
        s_sim->SelectForCapi();
        static int argc = 1;
        static char program[] = "quorbel";
        static char* argv[] = {program, nullptr};
        gateway::BridgeParts parts = app::DefaultBridgeParts();
        parts.templatePaths = {QUORBEL_SHIPPED_TEMPLATE};
        s_app = new app::CQuorbelApp(argc, argv, std::move(parts));
        if (!s_app->InitInstance()) {
            delete s_app;
            s_app = nullptr;
        }
    }
    static void StopProgram() {
        delete s_app;
        s_app = nullptr;
        delete s_sim;
        s_sim = nullptr;
        delete s_home;
        s_home = nullptr;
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

    static bool PageShown(const QString& title) {
        return View().title() == title && !View().IsBusy();
    }
    static bool CallUp() {
        if (Bridge().Report().status == 3) return true;
        return Bridge().StartCall("0301234", "") &&
               RunUntil([] { return PageShown(s_startTitle); }, 60000);
    }
    static bool CallDown() {
        Bridge().EndCall();
        return RunUntil(
            [] {
                return Bridge().Report().status == 1 && !Bridge().RelayActive() &&
                       View().url().path() == QStringLiteral("/HttpStatus.html") &&
                       !View().IsBusy();
            },
            30000);
    }
    static void Go(const QString& path) {
        View().page()->runJavaScript(QStringLiteral("location.href = '%1'").arg(path));
    }

    // Hands every modal dialog of the kind that comes up meanwhile to the
    // handler, which must end it, and gives their number.
    template <typename Dialog>
    static int WithDialogs(const std::function<void(Dialog*)>& handler,
                           const std::function<void()>& action) {
        int dialogs = 0;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            ++dialogs;
            handler(dialog);
        });
        poll.start();
        action();
        return dialogs;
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
    static inline app::CQuorbelApp* s_app = nullptr;
};

}  // namespace e2etest
