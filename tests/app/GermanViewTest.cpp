// The view speaks German whatever the desktop's language is: the engine's
// menu items, its own texts inside pages, and the languages it asks for.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QWebEnginePage>

#include "tests/app/LoopbackHttpServer.h"
#include "tests/app/ShellFixture.h"
#include "tests/app/ViewTestSupport.h"
#include "tests/support/PageScript.h"

namespace {

using apptest::LoopbackHttpServer;
using apptest::ShellFixture;
using testsupport::RunPageScript;
using testsupport::RunUntil;

class GermanViewTest : public ShellFixture {
protected:
    LoopbackHttpServer m_server;
};

struct ActionText {
    QWebEnginePage::WebAction action;
    const char* text;
};

TEST_F(GermanViewTest, TheEnginesMenuItemsAreGerman) {
    const ActionText cases[] = {
        {QWebEnginePage::Back, "Zurück"},
        {QWebEnginePage::Forward, "Vorwärts"},
        {QWebEnginePage::OpenLinkInNewWindow, "Link in neuem Fenster öffnen"},
        {QWebEnginePage::CopyLinkToClipboard, "Adresse des Links kopieren"},
        {QWebEnginePage::Copy, "Kopieren"},
    };
    for (const ActionText& c : cases) {
        EXPECT_EQ(View()->page()->action(c.action)->text().remove(QLatin1Char('&')),
                  QString::fromUtf8(c.text));
    }
}

// The engine's own words in a page come from its locale: a required field
// left empty explains itself in German.
TEST_F(GermanViewTest, TheEnginesTextsInPagesAreGerman) {
    m_server.SetPage("/form",
                     "<html><body><form><input id='f' required>"
                     "<input type='file' id='datei'></form></body></html>");
    QSignalSpy finished(View(), &QWebEngineView::loadFinished);
    View()->ShowPage(apptest::TableUrl(m_server.Port(), "/form"));
    ASSERT_TRUE(RunUntil([&] { return finished.count() >= 1 && !View()->IsBusy(); }));
    const QString message =
        RunPageScript(View()->page(), QStringLiteral("document.getElementById('f')."
                                                     "validationMessage"))
            .toString();
    EXPECT_EQ(message, QStringLiteral("Fülle dieses Feld aus.")) << message.toStdString();
}

// German first, whatever the desktop's locale says (with LANG=C the engine
// would send no Accept-Language at all).
TEST_F(GermanViewTest, RequestsAskForGerman) {
    QSignalSpy finished(View(), &QWebEngineView::loadFinished);
    View()->ShowPage(apptest::TableUrl(m_server.Port(), "/sprache"));
    ASSERT_TRUE(RunUntil([&] { return finished.count() >= 1 && !View()->IsBusy(); }));
    ASSERT_EQ(m_server.RequestsFor("/sprache").size(), 1u);
    EXPECT_NE(m_server.RequestsFor("/sprache")[0].find("\r\nAccept-Language: de-DE,de\r\n"),
              std::string::npos)
        << m_server.RequestsFor("/sprache")[0];
}

}  // namespace
