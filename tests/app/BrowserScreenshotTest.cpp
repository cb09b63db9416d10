// Pictures of the view as a browser, for a person to look at; they are
// written under the build folder's screenshots/.
#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "browser/NoticeBar.h"
#include "browser/ViewContextMenu.h"
#include "tests/app/LoopbackHttpServer.h"
#include "tests/app/ShellFixture.h"
#include "tests/app/ViewTestSupport.h"
#include "tests/support/Drawn.h"
#include "tests/support/PageScript.h"

namespace {

using apptest::TableUrl;
using testsupport::Drawn;
using testsupport::RunIdleUntil;
using testsupport::RunPageScript;
using testsupport::RunUntil;

// mkpath also succeeds when the folder already exists, so every shot may call it. The macro is a
// string literal joined with "/%1.png" at compile time. A false return, when the PNG cannot be
// written, fails the EXPECT in each caller.
bool SaveShot(const QPixmap& picture, const char* name) {
    QDir().mkpath(QStringLiteral(QUORBEL_SCREENSHOT_DIR));
    return picture.save(QStringLiteral(QUORBEL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name)));
}

// Each picture's page comes from the fixture's own loopback server, under a path chosen by the
// test.
class BrowserScreenshotTest : public apptest::ShellFixture {
protected:
    // Waiting on the path alone ignores host and port. Once loading ends, the top-left 300×80 area
    // must also be drawn, or the grab could show an empty view.
    void Show(const std::string& path, const std::string& body) {
        m_server.SetPage(path, body);
        View()->ShowPage(TableUrl(m_server.Port(), path));
        ASSERT_TRUE(RunUntil([&] {
            return View()->url().path() == QString::fromStdString(path) && !View()->IsBusy();
        }));
        ASSERT_TRUE(RunIdleUntil([&] { return Drawn(View(), QRect(0, 0, 300, 80)); }));
    }

    apptest::LoopbackHttpServer m_server;
};

// Shared by every page, so that the pictures look alike.
constexpr const char* kStyle =
    "<style>body{font-family:sans-serif;margin:24px} a{font-size:18px}</style>";

TEST_F(BrowserScreenshotTest, ContextMenuOnALink) {
    m_frame->resize(800, 500);
    Show("/uebersicht", std::string("<html><head>") + kStyle +
                            "</head><body><h2>Übersicht</h2><p><a id='l' href='/anrufliste'>"
                            "Anrufliste</a></p></body></html>");
    auto* menus = View()->findChild<browser::CViewContextMenu*>();
    ASSERT_NE(menus, nullptr);
    QMenu* shown = nullptr;
    // The menu is a popup of its own, and only this signal hands it over.
    QObject::connect(menus, &browser::CViewContextMenu::Shown, [&](QMenu* menu) { shown = menu; });
    // A click before the first frame finds nothing under it.
    ASSERT_TRUE(testsupport::WaitForFirstFrame(*View()->page()));
    // The right click lands on the link's place in the page, so the link's menu opens rather than
    // the page's.
    QTest::mouseClick(apptest::EngineInput(View()), Qt::RightButton, Qt::NoModifier,
                      apptest::LinkPlace(View()->page()));
    RunUntil([&] { return shown != nullptr; });
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(RunIdleUntil([&] { return shown->isVisible(); }));
    // The frame's grab leaves out the popup window, so the menu's own grab is painted on at its
    // place, mapped from screen coordinates.
    QPixmap picture = m_frame->grab();
    QPainter painter(&picture);
    painter.drawPixmap(m_frame->mapFromGlobal(shown->pos()), shown->grab());
    painter.end();
    EXPECT_TRUE(SaveShot(picture, "context-menu-on-link"));
    shown->close();
}

TEST_F(BrowserScreenshotTest, FileFieldInGerman) {
    m_frame->resize(800, 400);
    Show("/sicherung", std::string("<html><head>") + kStyle +
                           "</head><body><h2>Sicherung einspielen</h2><form><p>"
                           "<input type='file' name='datei'></p><p><input required "
                           "placeholder='Pflichtfeld'></p></form></body></html>");
    // Show has already waited for the first drawing, which is all this picture needs.
    EXPECT_TRUE(SaveShot(m_frame->grab(), "file-field-german"));
}

TEST_F(BrowserScreenshotTest, NoticeForAPrivateAddress) {
    m_frame->resize(900, 500);
    Show("/links", std::string("<html><head>") + kStyle +
                       "</head><body><h2>Netzwerk</h2><p><a id='l' "
                       "href='http://192.168.1.1/status.html?port=2'>Status im LAN</a>"
                       "</p></body></html>");
    // The link leads to a private address, which the view refuses with a notice.
    RunPageScript(View()->page(), QStringLiteral("document.getElementById('l').click()"));
    auto* notice =
        m_frame->findChild<browser::CNoticeBar*>(QStringLiteral("blockedNavigationNotice"));
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(RunIdleUntil([&] { return notice->isVisible(); }));
    // The notice changes the layout above the page, so the drawing is awaited again before the
    // grab.
    ASSERT_TRUE(RunIdleUntil([&] { return Drawn(View(), QRect(0, 0, 300, 80)); }));
    EXPECT_TRUE(SaveShot(m_frame->grab(), "notice-private-address"));
}

}  // namespace
