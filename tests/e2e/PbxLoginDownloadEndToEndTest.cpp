// The PBX's pages behind an HTTP login, and a file that a page hands over,
// through the program's relay and libcapi20 to the simulator on a 64 kbit/s
// line.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdlib>
#include <memory>

#include "app/DefaultParts.h"
#include "app/Download.h"
#include "app/LoginDlg.h"
#include "app/MainFrame.h"
#include "app/ProgressStrip.h"
#include "app/QuorbelApp.h"
#include "app/QuorbelView.h"
#include "gateway/IsdnBridge.h"
#include "sim/PbxSite.h"
#include "tests/support/EventLoop.h"
#include "tests/support/IsolatedUser.h"
#include "tests/support/SimProcess.h"

namespace {

using testsupport::RunUntil;

const QString kStartTitle = QStringLiteral("Übersicht – TK 2408");
const QString kRefusedTitle = QStringLiteral("Anmeldung erforderlich – TK 2408");
const QString kGrantedTitle = QStringLiteral("Geschützter Bereich – TK 2408");

bool LibraryInstalled() {
    void* handle = dlopen("libcapi20.so.3", RTLD_NOW | RTLD_LOCAL);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// The program, once for all cases, with a call to the simulator standing at
// the start of each.
class PbxPagesTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!LibraryInstalled()) return;
        s_home = testsupport::IsolateUser().release();
        s_sim =
            new testsupport::CSimProcess({"--port", "0", "--dial-delay", "0", "--rate", "64000"});
        if (s_sim->Port() == 0) return;
        const std::string server = "rcapi:127.0.0.1:" + std::to_string(s_sim->Port());
        setenv("QUORBEL_CAPI", server.c_str(), 1);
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
    static void TearDownTestSuite() {
        delete s_app;
        delete s_sim;
        delete s_home;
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

    static bool CallUp() {
        if (Bridge().Report().status == 3) return true;
        return Bridge().StartCall("0301234", "") &&
               RunUntil([] { return View().title() == kStartTitle && !View().IsBusy(); }, 60000);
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

    // Goes to the login page and waits until the page shown has the title.
    static int VisitLoginPage(const std::function<void(app::CLoginDlg*)>& handler,
                              const QString& title) {
        return WithDialogs<app::CLoginDlg>(handler, [&] {
            View().page()->runJavaScript(QStringLiteral("location.href = '/geschuetzt'"));
            RunUntil([&] { return View().title() == title && !View().IsBusy(); }, 30000);
        });
    }

    // Asks for the PBX's backup and saves it as target; the download, or
    // null when none started.
    static app::CDownload* StartBackup(const QString& target) {
        app::CDownload* download = nullptr;
        const auto connection =
            QObject::connect(&View(), &app::CQuorbelView::DownloadStarted,
                             [&download](app::CDownload* started) { download = started; });
        s_suggested.clear();
        WithDialogs<QFileDialog>(
            [&](QFileDialog* dialog) {
                s_suggested = dialog->selectedFiles().value(0);
                if (target.isEmpty()) return dialog->reject();
                dialog->setDirectory(QFileInfo(target).absolutePath());
                dialog->selectFile(QFileInfo(target).fileName());
                QMetaObject::invokeMethod(dialog, "accept");
            },
            [&] {
                View().page()->runJavaScript(QStringLiteral("location.href = '/sicherung'"));
                RunUntil([&] { return download != nullptr || !s_suggested.isEmpty(); }, 30000);
            });
        QObject::disconnect(connection);
        return download;
    }

    static QStringList Entries(const QTemporaryDir& folder) {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    static inline QString s_suggested;
    static inline QTemporaryDir* s_home = nullptr;
    static inline testsupport::CSimProcess* s_sim = nullptr;
    static inline app::CQuorbelApp* s_app = nullptr;
};

void Cancel(app::CLoginDlg* dialog) {
    dialog->reject();
}

void LogIn(app::CLoginDlg* dialog) {
    dialog->findChild<QLineEdit*>(QStringLiteral("user"))->setText(QStringLiteral("admin"));
    dialog->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("geheim"));
    dialog->accept();
}

// Cancel shows the PBX's own refusal, once: no second dialog.
TEST_F(PbxPagesTest, CancelShowsThePbxsAnswerAndDoesNotAskAgain) {
    QString prompt;
    const int dialogs = VisitLoginPage(
        [&](app::CLoginDlg* dialog) {
            prompt = dialog->findChild<QLabel*>(QStringLiteral("prompt"))->text();
            Cancel(dialog);
        },
        kRefusedTitle);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(View().title().toStdString(), kRefusedTitle.toStdString());
    EXPECT_EQ(prompt, QStringLiteral("Die Anlage verlangt eine Anmeldung für den Bereich „TK 2408 "
                                     "Fernwartung“."));
}

// The credentials typed open the page, and later pages of the call without
// asking; the next call asks again.
TEST_F(PbxPagesTest, CredentialsOpenThePageForTheCallOnly) {
    EXPECT_EQ(VisitLoginPage(LogIn, kGrantedTitle), 1);
    EXPECT_EQ(View().title().toStdString(), kGrantedTitle.toStdString());
    View().page()->runJavaScript(QStringLiteral("location.href = '/'"));
    ASSERT_TRUE(RunUntil([] { return View().title() == kStartTitle && !View().IsBusy(); }));
    EXPECT_EQ(VisitLoginPage(LogIn, kGrantedTitle), 0);

    ASSERT_TRUE(CallDown());
    ASSERT_TRUE(CallUp());
    EXPECT_EQ(VisitLoginPage(Cancel, kRefusedTitle), 1);
}

// The backup is saved where the dialog said, whole, and only once complete;
// the dialog offers the PBX's name for it in the download folder, and the
// strip shows the bytes and the time left.
TEST_F(PbxPagesTest, ADownloadLandsWholeWhereTheDialogSaid) {
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("sicherung.cfg"));
    QPointer<app::CDownload> download = StartBackup(target);
    ASSERT_FALSE(download.isNull());
    EXPECT_EQ(
        s_suggested,
        QDir(app::CDownload::DefaultFolder()).filePath(QStringLiteral("tk2408-sicherung.cfg")));
    bool saved = false;
    QObject::connect(download, &app::CDownload::Finished, [&saved](bool ok) { saved = ok; });
    const app::CProgressStrip& strip = *s_app->MainFrame()->ProgressStrip();
    ASSERT_TRUE(RunUntil([&] { return strip.isVisible() && strip.value() > 0; }, 30000));
    EXPECT_TRUE(strip.text().contains(QStringLiteral(" von 49.152 Bytes, noch etwa ")))
        << strip.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_TRUE(RunUntil([&] { return saved; }, 60000));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), sim::CPbxSite::Backup());
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("sicherung.cfg")});
    EXPECT_TRUE(RunUntil([&] { return !strip.isVisible(); }));
}

struct StopCase {
    const char* name;
    bool endCall;  // else the strip's button
};

// Cancelled, or cut off by the end of the call: nothing stays in the folder.
TEST_F(PbxPagesTest, AStoppedDownloadLeavesNothingInTheFolder) {
    for (const StopCase& c : {StopCase{"cancel", false}, StopCase{"hang-up", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CallUp());
        QTemporaryDir folder;
        QPointer<app::CDownload> download =
            StartBackup(folder.filePath(QStringLiteral("sicherung.cfg")));
        ASSERT_FALSE(download.isNull());
        const app::CProgressStrip& strip = *s_app->MainFrame()->ProgressStrip();
        ASSERT_TRUE(RunUntil([&] { return strip.isVisible() && strip.value() > 0; }, 30000));
        ASSERT_TRUE(download->IsRunning());
        if (c.endCall) {
            ASSERT_TRUE(CallDown());
        } else {
            strip.CancelButton()->click();
        }
        EXPECT_TRUE(RunUntil([&] { return download.isNull() || !download->IsRunning(); }));
        EXPECT_TRUE(RunUntil([&] { return Entries(folder).isEmpty(); }))
            << Entries(folder).join(QLatin1Char(' ')).toStdString();
    }
}

// Declining the save dialog starts nothing.
TEST_F(PbxPagesTest, DecliningTheSaveDialogSavesNothing) {
    EXPECT_EQ(StartBackup(QString()), nullptr);
    EXPECT_FALSE(s_suggested.isEmpty());
    EXPECT_FALSE(s_app->MainFrame()->ProgressStrip()->isVisible());
}

}  // namespace
