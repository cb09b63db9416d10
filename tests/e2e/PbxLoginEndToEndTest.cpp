// The PBX's pages behind an HTTP login, through the program's relay and
// libcapi20 to the simulator.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdlib>
#include <memory>

#include "app/DefaultParts.h"
#include "app/LoginDlg.h"
#include "app/MainFrame.h"
#include "app/QuorbelApp.h"
#include "app/QuorbelView.h"
#include "gateway/IsdnBridge.h"
#include "tests/support/EventLoop.h"
#include "tests/support/IsolatedUser.h"
#include "tests/support/SimProcess.h"

namespace {

using testsupport::RunUntil;

// The page titles the simulator's pages carry; every wait compares the view's title against one of
// these to know which page has arrived.
const QString kStartTitle = QStringLiteral("Übersicht – TK 2408");
const QString kRefusedTitle = QStringLiteral("Anmeldung erforderlich – TK 2408");
const QString kGrantedTitle = QStringLiteral("Geschützter Bereich – TK 2408");

// RTLD_NOW makes dlopen fail unless every symbol resolves, so a half-usable library counts as
// missing; the handle is closed at once, since only whether it loads matters.
bool LibraryInstalled() {
    void* handle = dlopen("libcapi20.so.3", RTLD_NOW | RTLD_LOCAL);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// The program, once for all cases, with a call to the simulator standing at
// the start of each.
class PbxLoginTest : public testing::Test {
protected:
    // Every early return leaves s_app null, so SetUp then skips each case instead of failing it; a
    // Port() of 0 means the simulator, asked for any free port, did not start.
    static void SetUpTestSuite() {
        if (!LibraryInstalled()) return;
        s_home = testsupport::IsolateUser().release();
        s_sim = new testsupport::CSimProcess(
            {"--port", "0", "--dial-delay", "0", "--rate", "unlimited"});
        if (s_sim->Port() == 0) return;
        const std::string server = "rcapi:127.0.0.1:" + std::to_string(s_sim->Port());
        // The simulator's address is set before the application object is built, so it is in place
        // whenever the program reads it.
        setenv("QUORBEL_CAPI", server.c_str(), 1);
        // Static, because QApplication keeps argc and argv for its whole life, which outlasts this
        // function.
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
    // The application goes first, before the simulator and the home folder it uses; any of them
    // may still be null here.
    static void TearDownTestSuite() {
        delete s_app;
        delete s_sim;
        delete s_home;
    }

    void SetUp() override {
        if (!s_app) GTEST_SKIP() << "libcapi20.so.3 or the PBX simulator is missing";
        // Every case thus starts with a call standing on the start page.
        ASSERT_TRUE(CallUp());
    }
    void TearDown() override {
        if (s_app) CallDown();
    }

    static app::CQuorbelView& View() { return *s_app->MainFrame()->View(); }
    static gateway::CIsdnBridge& Bridge() { return *s_app->Bridge(); }

    static bool CallUp() {
        // With status 3 the call already standing is kept, so cases that leave the call up do not
        // dial again.
        if (Bridge().m_nStatus == 3) return true;
        return Bridge().StartCall("0301234", "") &&
               RunUntil([] { return View().title() == kStartTitle && !View().IsBusy(); }, 60000);
    }
    static bool CallDown() {
        Bridge().EndCall();
        // Up to 30 seconds for status 1, the relay off, the status page back and no load pending.
        return RunUntil(
            [] {
                return Bridge().m_nStatus == 1 && Bridge().m_bRelayActive == 0 &&
                       View().url().path() == QStringLiteral("/HttpStatus.html") &&
                       !View().IsBusy();
            },
            30000);
    }

    // Goes to the login page; every login dialog that comes up meanwhile is
    // handed to the handler, which must end it. Waits until the page shown
    // has the title, and gives the number of dialogs.
    static int VisitLoginPage(const std::function<void(app::CLoginDlg*)>& handler,
                              const QString& title) {
        int dialogs = 0;
        // Every 20 ms the active modal widget is checked; a dialog the handler leaves open would
        // be counted again on the next tick.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<app::CLoginDlg*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            ++dialogs;
            handler(dialog);
        });
        poll.start();
        View().page()->runJavaScript(QStringLiteral("location.href = '/geschuetzt'"));
        // The result is not checked here; callers test the title and the dialog count themselves.
        RunUntil([&] { return View().title() == title && !View().IsBusy(); }, 20000);
        return dialogs;
    }

    static inline QTemporaryDir* s_home = nullptr;
    static inline testsupport::CSimProcess* s_sim = nullptr;
    static inline app::CQuorbelApp* s_app = nullptr;
};

void Cancel(app::CLoginDlg* dialog) {
    dialog->reject();
}

void LogIn(app::CLoginDlg* dialog) {
    // The fields are found by object name; if a name changes, findChild returns null and the case
    // crashes here.
    dialog->findChild<QLineEdit*>(QStringLiteral("user"))->setText(QStringLiteral("admin"));
    dialog->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("geheim"));
    dialog->accept();
}

// Cancel shows the PBX's own refusal, once: no second dialog.
TEST_F(PbxLoginTest, CancelShowsThePbxsAnswerAndDoesNotAskAgain) {
    QString prompt;
    const int dialogs = VisitLoginPage(
        [&](app::CLoginDlg* dialog) {
            prompt = dialog->findChild<QLabel*>(QStringLiteral("prompt"))->text();
            Cancel(dialog);
        },
        kRefusedTitle);
    // One dialog only: after the cancel the refusal page is shown without asking again.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(View().title().toStdString(), kRefusedTitle.toStdString());
    EXPECT_EQ(prompt, QStringLiteral("Die Anlage verlangt eine Anmeldung für den Bereich „TK 2408 "
                                     "Fernwartung“."));
}

// The credentials typed open the page, and later pages of the call without
// asking; the next call asks again.
TEST_F(PbxLoginTest, CredentialsOpenThePageForTheCallOnly) {
    EXPECT_EQ(VisitLoginPage(LogIn, kGrantedTitle), 1);
    EXPECT_EQ(View().title().toStdString(), kGrantedTitle.toStdString());
    View().page()->runJavaScript(QStringLiteral("location.href = '/'"));
    ASSERT_TRUE(RunUntil([] { return View().title() == kStartTitle && !View().IsBusy(); }));
    // No dialog on the second visit: the credentials typed are still used within the same call.
    EXPECT_EQ(VisitLoginPage(LogIn, kGrantedTitle), 0);

    // Hanging up and dialling anew drops them, so the next visit asks once more and a cancel shows
    // the refusal.
    ASSERT_TRUE(CallDown());
    ASSERT_TRUE(CallUp());
    EXPECT_EQ(VisitLoginPage(Cancel, kRefusedTitle), 1);
}

}  // namespace
