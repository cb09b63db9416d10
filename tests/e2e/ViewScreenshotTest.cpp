// Pictures of the browser view as a technician sees it on a 64 kbit/s line,
// for a person to look at: a large page half loaded with its progress, a
// window that a page has opened, the login dialog, a download under way, the
// notice that the PBX has ended the call, and the call menu after it. They
// are written under the build folder's screenshots/.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include "app/CallEndNotice.h"
#include "browser/LocalOnlyPage.h"
#include "browser/LoginDlg.h"
#include "browser/PopupWindow.h"
#include "browser/ProgressStrip.h"
#include "tests/e2e/ProgramCallFixture.h"
#include "tests/support/Drawn.h"

namespace {

using testsupport::RunIdleUntil;
using testsupport::RunUntil;

bool Save(QWidget* widget, const char* name) {
    QDir().mkpath(QStringLiteral(QUORBEL_SCREENSHOT_DIR));
    return widget->grab().save(
        QStringLiteral(QUORBEL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name)));
}

class ViewScreenshots : public e2etest::ProgramCallTest {
protected:
    static void SetUpTestSuite() {
        StartProgram({"--port", "0", "--dial-delay", "0", "--rate", "64000"},
                     QStringLiteral("Übersicht – TK 2408"));
    }
    static void TearDownTestSuite() { StopProgram(); }
};

TEST_F(ViewScreenshots, LoadingPopupLoginAndDownload) {
    app::CMainFrame& frame = *s_app->MainFrame();
    app::CQuorbelView& view = View();
    frame.resize(900, 640);

    // The call log takes about half a minute at this rate.
    Go(QStringLiteral("/anrufliste"));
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
    // The page's background is not white: only its first frame shows that
    // its text is there.
    EXPECT_TRUE(testsupport::WaitForFirstFrame(*popup->Page()));
    EXPECT_TRUE(Save(popup, "popup-window"));
    popup->close();

    // The login dialog, cancelled once pictured.
    bool pictured = false;
    const int logins = WithDialogs<browser::CLoginDlg>(
        [&](browser::CLoginDlg* dialog) {
            pictured = Save(dialog, "login-dialog");
            dialog->reject();
        },
        [&] {
            Go(QStringLiteral("/geschuetzt"));
            RunUntil([&] { return pictured && !view.IsBusy(); }, 60000);
        });
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(pictured);

    // A backup on its way, pictured at about a third.
    QTemporaryDir folder;
    EXPECT_NE(StartDownload(QStringLiteral("/sicherung"),
                            folder.filePath(QStringLiteral("sicherung.cfg"))),
              nullptr);
    ASSERT_TRUE(RunIdleUntil(
        [&] { return strip.isVisible() && strip.value() >= 25 && strip.value() <= 75; }, 60000));
    EXPECT_TRUE(Save(&frame, "download-in-progress"));
    strip.CancelButton()->click();
    Bridge().EndCall();
    EXPECT_TRUE(RunUntil([&] { return view.Popups().empty(); }, 30000));
}

// The PBX restarts while a backup comes down: the notice above the status
// page says so, names the file, and offers to dial again.
TEST_F(ViewScreenshots, FarEndNoticeAboveTheStatusPage) {
    app::CMainFrame& frame = *s_app->MainFrame();
    app::CQuorbelView& view = View();
    frame.resize(900, 640);
    if (Status() != isdn::STATUS_CONNECTED) {
        ASSERT_TRUE(CallUp());
    }
    QTemporaryDir folder;
    browser::CDownload* download = StartDownload(QStringLiteral("/sicherung"),
                                                 folder.filePath(QStringLiteral("sicherung.cfg")));
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(RunUntil([&] { return download->Percent() > 0; }, 30000));
    ::kill(s_sim->Pid(), SIGUSR1);

    const app::CCallEndNotice& notice = *frame.CallEndNotice();
    ASSERT_TRUE(RunIdleUntil(
        [&] {
            return notice.isVisible() && Status() == isdn::STATUS_READY &&
                   view.url().path() == QStringLiteral("/HttpStatus.html") && !view.IsBusy();
        },
        60000));
    ASSERT_EQ(notice.Buttons().size(), 1U);
    EXPECT_EQ(notice.Buttons().front()->text(), QStringLiteral("Erneut verbinden"));
    // The status page's background is not white: only its first frame shows
    // that its text is there.
    EXPECT_TRUE(testsupport::WaitForFirstFrame(*view.page()));
    EXPECT_TRUE(Save(&frame, "far-end-notice"));

    // The call menu names the number that F9 dials again.
    QMenu* call = nullptr;
    for (QAction* top : frame.menuBar()->actions()) {
        if (top->text() == QStringLiteral("Verbindung")) call = top->menu();
    }
    ASSERT_NE(call, nullptr);
    call->popup(frame.mapToGlobal(QPoint(120, 20)));
    ASSERT_TRUE(RunUntil([&] { return call->isVisible(); }));
    QStringList items;
    for (QAction* item : call->actions()) {
        if (item->isEnabled()) items << item->text();
    }
    EXPECT_TRUE(items.contains(QStringLiteral("&Wahlwiederholung ") + kPbxNumber))
        << items.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(Save(call, "call-menu-after-the-end"));
    call->hide();
}

}  // namespace
