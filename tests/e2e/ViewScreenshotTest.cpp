// Pictures of the browser view as a technician sees it on a 64 kbit/s line,
// for a person to look at: a large page half loaded with its progress, a
// window that a page has opened, the login dialog and a download under way. They are written under
// the build folder's screenshots/.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdlib>

#include "app/DefaultParts.h"
#include "app/MainFrame.h"
#include "app/QuorbelApp.h"
#include "app/QuorbelView.h"
#include "browser/LocalOnlyPage.h"
#include "browser/LoginDlg.h"
#include "browser/PopupWindow.h"
#include "browser/ProgressStrip.h"
#include "tests/support/CapiLibrary.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/IsolatedUser.h"
#include "tests/support/SimProcess.h"

namespace {

using testsupport::RunIdleUntil;
using testsupport::RunUntil;

const QString kStartTitle = QStringLiteral("Übersicht – TK 2408");

bool Save(QWidget* widget, const char* name) {
    QDir().mkpath(QStringLiteral(QUORBEL_SCREENSHOT_DIR));
    return widget->grab().save(
        QStringLiteral(QUORBEL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name)));
}

TEST(ViewScreenshots, LoadingPopupLoginAndDownload) {
    if (!testsupport::CapiLibraryInstalled()) GTEST_SKIP() << "libcapi20.so.3 is missing";
    const auto home = testsupport::IsolateUser();
    testsupport::CSimProcess sim({"--port", "0", "--dial-delay", "0", "--rate", "64000"});
    if (sim.Port() == 0) GTEST_SKIP() << "the PBX simulator could not be started";
    sim.SelectForCapi();
    int argc = 1;
    char program[] = "quorbel";
    char* argv[] = {program, nullptr};
    gateway::BridgeParts parts = app::DefaultBridgeParts();
    parts.templatePaths = {QUORBEL_SHIPPED_TEMPLATE};
    app::CQuorbelApp application(argc, argv, std::move(parts));
    ASSERT_TRUE(application.InitInstance());
    app::CMainFrame& frame = *application.MainFrame();
    app::CQuorbelView& view = *frame.View();
    frame.resize(900, 640);

    ASSERT_TRUE(application.Bridge()->StartCall("0301234", ""));
    ASSERT_TRUE(RunUntil([&] { return view.title() == kStartTitle && !view.IsBusy(); }, 60000));

    // The call log takes about half a minute at this rate.
    view.page()->runJavaScript(QStringLiteral("location.href = '/anrufliste'"));
    const browser::CProgressStrip& strip = *frame.ProgressStrip();
    ASSERT_TRUE(RunIdleUntil(
        [&] { return strip.isVisible() && strip.value() >= 30 && strip.value() <= 70; }, 60000))
        << strip.value();
    EXPECT_TRUE(Save(&frame, "page-half-loaded"));
    // The engine counts the page as loaded before it reports the end, which
    // the strip follows; the start page's report has come before the progress.
    int finished = 0;
    const auto counting =
        QObject::connect(&view, &QWebEngineView::loadFinished, [&finished] { ++finished; });
    const bool loaded = RunUntil([&] { return finished == 1; }, 120000);
    QObject::disconnect(counting);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(view.IsBusy());
    EXPECT_FALSE(strip.isVisible());

    browser::CPopupWindow* popup = nullptr;
    QObject::connect(&view, &app::CQuorbelView::PopupOpened,
                     [&popup](browser::CPopupWindow* opened) { popup = opened; });
    view.page()->runJavaScript(
        QStringLiteral("window.open('/datum', 'datum', 'width=640,height=420')"));
    ASSERT_TRUE(RunUntil([&] { return popup != nullptr; }));
    ASSERT_TRUE(RunIdleUntil(
        [&] {
            return popup->windowTitle() == QStringLiteral("Datum und Uhrzeit – TK 2408") &&
                   !popup->Page()->isLoading();
        },
        60000));
    // The page's first frame reaches the widget a little after the load.
    RunIdleUntil([] { return false; }, 500);
    EXPECT_TRUE(Save(popup, "popup-window"));
    popup->close();

    // The login dialog, cancelled once pictured.
    bool pictured = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<browser::CLoginDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        pictured = Save(dialog, "login-dialog");
        dialog->reject();
    });
    poll.start();
    view.page()->runJavaScript(QStringLiteral("location.href = '/geschuetzt'"));
    EXPECT_TRUE(RunUntil([&] { return pictured && !view.IsBusy(); }, 60000));
    poll.stop();

    // A backup on its way, pictured at about a third.
    QTemporaryDir folder;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        EXPECT_TRUE(testsupport::AnswerFileDialog(
            dialog, folder.filePath(QStringLiteral("sicherung.cfg"))));
    });
    poll.start();
    view.page()->runJavaScript(QStringLiteral("location.href = '/sicherung'"));
    ASSERT_TRUE(RunIdleUntil(
        [&] { return strip.isVisible() && strip.value() >= 25 && strip.value() <= 75; }, 60000));
    EXPECT_TRUE(Save(&frame, "download-in-progress"));
    poll.stop();
    strip.CancelButton()->click();
    application.Bridge()->EndCall();
    EXPECT_TRUE(RunUntil([&] { return view.Popups().empty(); }, 30000));
}

}  // namespace
