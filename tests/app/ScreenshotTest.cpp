// Pictures of the shell as a user sees it, for a person to look at; they
// are written under the build folder's screenshots/.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>

#include "app/AboutDlg.h"
#include "app/DlgCallDest.h"
#include "app/NumberBox.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/Drawn.h"
#include "tests/support/EventLoop.h"

namespace {

using apptest::ShellFixture;
using testsupport::RunIdleUntil;
using testsupport::RunUntil;

// True once the view shows more than a blank page.
bool HasContent(const QImage& image) {
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != background) return true;
        }
    }
    return false;
}

bool Save(QWidget* widget, const char* name) {
    QDir().mkpath(QStringLiteral(QUORBEL_SCREENSHOT_DIR));
    return widget->grab().save(
        QStringLiteral(QUORBEL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name)));
}

TEST_F(ShellFixture, ScreenshotsOfWindowAndDialogs) {
    QSignalSpy finished(View(), &QWebEngineView::loadFinished);
    StartBridge();
    m_frame->resize(900, 600);
    ASSERT_TRUE(RunUntil([&] { return finished.count() >= 1 && !View()->IsBusy(); }));
    EXPECT_EQ(m_frame->IsdnPane()->text(), QStringLiteral("Bereit"));
    // The page's first frame reaches the widget a little after the load.
    EXPECT_TRUE(RunIdleUntil([&] { return HasContent(View()->grab().toImage()); }));
    EXPECT_TRUE(Save(m_frame.get(), "main-window"));

    m_app->m_strCallNumber = "0301234";
    m_app->m_strOwnMsn = "123";
    app::CDlgCallDest dialog(&m_app->RecentNumbers(), m_frame.get());
    dialog.show();
    EXPECT_TRUE(Save(&dialog, "connect-dialog"));

    app::CAboutDlg about(m_frame.get());
    about.show();
    EXPECT_TRUE(Save(&about, "about-box"));
}

// The drop-down is a window of its own: the picture is taken from the screen,
// over the dialog and the open list together.
TEST_F(ShellFixture, ScreenshotOfTheConnectDialogWithItsListOpen) {
    m_app->RecentNumbers() = app::CRecentNumbers();
    m_app->RecentNumbers().Add("0891234567", "");
    m_app->RecentNumbers().Add("0401111", "7");
    m_app->RecentNumbers().Add("+49 30 1234-0", "21");
    m_app->RecentNumbers().Add("0301234", "123");
    m_app->m_strOwnMsn = "123";
    app::CDlgCallDest dialog(&m_app->RecentNumbers(), m_frame.get());
    dialog.show();
    ASSERT_TRUE(RunIdleUntil([&] { return dialog.isVisible(); }));
    app::CNumberBox* box = dialog.NumberBox();
    box->showPopup();
    QWidget* popup = box->view()->window();
    box->view()->setCurrentIndex(box->model()->index(1, 0));
    ASSERT_TRUE(RunIdleUntil([&] { return popup->isVisible(); }));
    const QRect area = dialog.frameGeometry().united(popup->frameGeometry());
    // The list's first frame reaches the screen a little after it is shown.
    QPixmap picture;
    ASSERT_TRUE(RunIdleUntil([&] {
        picture = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                               area.height());
        const QPoint inList = popup->geometry().center() - area.topLeft();
        return !picture.isNull() &&
               picture.toImage().pixel(inList) != picture.toImage().pixel(area.width() - 1, 0);
    }));
    QDir().mkpath(QStringLiteral(QUORBEL_SCREENSHOT_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(QUORBEL_SCREENSHOT_DIR "/connect-dialog-list.png")));
    box->hidePopup();
}

TEST_F(ShellFixture, ScreenshotOfTheStatusPageWithoutCapi) {
    QSignalSpy finished(View(), &QWebEngineView::loadFinished);
    StartBridge(0x1109);
    m_frame->resize(900, 700);
    ASSERT_TRUE(RunUntil([&] { return finished.count() >= 1 && !View()->IsBusy(); }));
    QString text;
    View()->page()->toPlainText([&text](const QString& plain) { text = plain; });
    ASSERT_TRUE(RunUntil([&] { return !text.isEmpty(); }));
    EXPECT_TRUE(text.contains(QStringLiteral("ISDN Status: Fehler - .")));
    EXPECT_TRUE(text.contains(QStringLiteral("Keine CAPI-Schnittstelle erreichbar.")));
    EXPECT_TRUE(text.contains(QStringLiteral("~/.capi20rc")));
    // The text is in the page before the engine has drawn it.
    EXPECT_TRUE(testsupport::WaitForFirstFrame(*View()->page()));
    EXPECT_TRUE(RunIdleUntil([&] { return HasContent(View()->grab().toImage()); }));
    EXPECT_TRUE(Save(m_frame.get(), "status-page-capi-missing"));
}

}  // namespace
