// Windows that the PBX's pages open: links with a target and window.open.
#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QWebEngineProfile>

#include "browser/BrowserSession.h"
#include "browser/LocalOnlyPage.h"
#include "browser/PopupWindow.h"
#include "isdn/CallOwner.h"
#include "tests/app/LoopbackHttpServer.h"
#include "tests/app/ShellFixture.h"

namespace {

using apptest::LoopbackHttpServer;
using apptest::ShellFixture;
using testsupport::RunUntil;

class PopupWindowTest : public ShellFixture {
protected:
    // Shows a page of the listener that has set a cookie and offers a link
    // with a target.
    void ShowOpener() {
        m_server.SetPage("/opener",
                         "<html><body><a id='link' href='/linked' target='_blank'>neu</a>"
                         "</body></html>",
                         "Set-Cookie: session=4711; Path=/\r\n");
        QSignalSpy finished(View(), &QWebEngineView::loadFinished);
        View()->ShowPage("http:\\\\localhost:" + std::to_string(m_server.Port()) + "/opener");
        ASSERT_TRUE(RunUntil([&] { return finished.count() >= 1 && !View()->IsBusy(); }));
    }

    // Runs a script in the main page that opens a window, and waits for it.
    browser::CPopupWindow* Open(const QString& script) {
        QSignalSpy opened(View(), &app::CQuorbelView::PopupOpened);
        View()->page()->runJavaScript(script);
        if (!RunUntil([&] { return opened.count() == 1; })) return nullptr;
        return opened.at(0).at(0).value<browser::CPopupWindow*>();
    }

    LoopbackHttpServer m_server;
};

struct OpenCase {
    const char* name;
    const char* script;
    const char* path;
};

// Either way the window is one of ours, with the page's profile, so its
// request goes to the listener and carries the call's cookie.
TEST_F(PopupWindowTest, LinksWithATargetAndWindowOpenOpenAWindowOfOurs) {
    ShowOpener();
    const OpenCase cases[] = {
        {"link", "document.getElementById('link').click()", "/linked"},
        {"script", "window.open('/scripted', 'fenster', 'width=420,height=300')", "/scripted"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        browser::CPopupWindow* popup = Open(QString::fromLatin1(c.script));
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->isWindow());
        EXPECT_TRUE(popup->isVisible());
        EXPECT_NE(popup->window(), m_frame->window());
        EXPECT_EQ(popup->Page()->profile(), View()->page()->profile());
        ASSERT_TRUE(RunUntil([&] { return !m_server.RequestsFor(c.path).empty(); }));
        EXPECT_NE(m_server.RequestsFor(c.path)[0].find("Cookie: session=4711\r\n"),
                  std::string::npos);
    }
    EXPECT_EQ(View()->Popups().size(), 2u);
}

// A script in the popup closes the popup alone: the call goes on, the main
// window stays.
TEST_F(PopupWindowTest, AScriptInAPopupClosesItAndNotTheCall) {
    StartBridge();
    ASSERT_TRUE(Bridge()->StartCall("0301234", ""));
    ASSERT_NE(m_control, nullptr);
    SetStatus(isdn::STATUS_CONNECTED);
    ShowOpener();
    browser::CPopupWindow* opened = Open(QStringLiteral("window.open('/closing')"));
    ASSERT_NE(opened, nullptr);
    QPointer<browser::CPopupWindow> popup = opened;
    ASSERT_TRUE(RunUntil([&] { return !m_server.RequestsFor("/closing").empty(); }));
    ASSERT_TRUE(RunUntil([&] { return !opened->Page()->isLoading(); }));

    opened->Page()->runJavaScript(QStringLiteral("window.close()"));
    ASSERT_TRUE(RunUntil([&] { return popup.isNull(); }));
    EXPECT_EQ(m_control->hangups, 0);
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_TRUE(View()->Popups().empty());
}

// The popups belong to the call: the purge at its end closes them.
TEST_F(PopupWindowTest, PopupsCloseWithThePurge) {
    ShowOpener();
    QPointer<browser::CPopupWindow> popup = Open(QStringLiteral("window.open('/kept')"));
    ASSERT_FALSE(popup.isNull());
    View()->PurgeLocalUrlCache();
    EXPECT_TRUE(RunUntil([&] { return popup.isNull(); }));
    EXPECT_TRUE(View()->Popups().empty());
}

}  // namespace
