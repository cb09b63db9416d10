// The load progress above the status bar, and Escape to stop a load.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include "browser/ProgressStrip.h"
#include "tests/app/LoopbackHttpServer.h"
#include "tests/app/ShellFixture.h"

namespace {

using apptest::LoopbackHttpServer;
using apptest::ShellFixture;
using testsupport::RunUntil;

class ProgressStripTest : public ShellFixture {
protected:
    std::string Url(const std::string& path) const {
        return "http:\\\\localhost:" + std::to_string(m_server.Port()) + path;
    }
    browser::CProgressStrip* Strip() const { return m_frame->ProgressStrip(); }

    LoopbackHttpServer m_server;
};

// Seen only while a page loads, above the status bar and not in it.
TEST_F(ProgressStripTest, ShowsOnlyWhileAPageLoads) {
    ASSERT_NE(Strip(), nullptr);
    EXPECT_FALSE(Strip()->isVisible());
    EXPECT_EQ(m_frame->statusBar()->findChild<browser::CProgressStrip*>(), nullptr);
    m_server.SetPage("/slow", "<html><body>langsam</body></html>", {}, 1500);
    // The engine counts the page as loading before it reports the start,
    // and as loaded before it reports the end; the strip follows the reports.
    QSignalSpy started(View(), &QWebEngineView::loadStarted);
    QSignalSpy finished(View(), &QWebEngineView::loadFinished);
    View()->ShowPage(Url("/slow"));
    ASSERT_TRUE(RunUntil([&] { return started.count() == 1; }));
    EXPECT_TRUE(View()->IsBusy());
    EXPECT_TRUE(Strip()->isVisible());
    EXPECT_LT(Strip()->mapTo(m_frame.get(), QPoint(0, Strip()->height())).y(),
              m_frame->statusBar()->mapTo(m_frame.get(), QPoint(0, 1)).y());
    ASSERT_TRUE(RunUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(Strip()->isVisible());
}

// Escape stops the load under way.
TEST_F(ProgressStripTest, EscapeStopsALoad) {
    QSignalSpy finished(View(), &QWebEngineView::loadFinished);
    View()->ShowPage(Url("/idle"));
    ASSERT_TRUE(RunUntil([&] { return finished.count() == 1 && !View()->IsBusy(); }));
    QWidget* input = View()->focusProxy() ? View()->focusProxy() : View();

    // A load that ends by itself ends well; this one must end stopped.
    m_server.SetPage("/endless", "<html><body>nie</body></html>", {}, 8000);
    View()->page()->runJavaScript(QStringLiteral("location.href = '/endless'"));
    ASSERT_TRUE(RunUntil([&] { return !m_server.RequestsFor("/endless").empty(); }));
    ASSERT_TRUE(RunUntil([&] { return View()->IsBusy() && Strip()->isVisible(); }));
    QTest::keyClick(input, Qt::Key_Escape);
    ASSERT_TRUE(RunUntil([&] { return finished.count() == 2; }));
    EXPECT_FALSE(finished.at(1).at(0).toBool());
    EXPECT_FALSE(View()->IsBusy());
    EXPECT_FALSE(Strip()->isVisible());
}

}  // namespace
