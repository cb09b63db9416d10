// The view as a browser: history within the PBX's pages, a page closing
// itself, the context menu, the keys, and the notices above the page.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <functional>

#include "browser/BrowserKeys.h"
#include "browser/FindBar.h"
#include "browser/NoticeBar.h"
#include "browser/OutsideAddress.h"
#include "browser/PopupWindow.h"
#include "browser/ViewContextMenu.h"
#include "isdn/CallOwner.h"
#include "tests/app/ConnectionCounter.h"
#include "tests/app/LoopbackHttpServer.h"
#include "tests/app/ShellFixture.h"
#include "tests/app/ViewTestSupport.h"
#include "tests/support/DialogWatch.h"
#include "tests/support/Drawn.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/PageScript.h"

namespace {

using apptest::LoopbackHttpServer;
using apptest::ShellFixture;
using apptest::TableUrl;
using testsupport::RunPageScript;
using testsupport::RunUntil;

// Its helpers are public for the tables of cases.
class BrowserHabitsTest : public ShellFixture {
public:
    using ShellFixture::View;
    QUrl Own(const QString& path) const {
        return QUrl(QStringLiteral("http://localhost:%1%2").arg(m_server.Port()).arg(path));
    }
    bool Loaded() const { return !View()->IsBusy(); }
    bool WaitForUrl(const QString& path) {
        return RunUntil([&] { return View()->url() == Own(path) && Loaded(); });
    }
    // The view at /a, then at /b through a link: two entries of history.
    // The engine skips on Back a page that went on without a click of the
    // user's; a script's click is enough where only the history's length counts.
    void ShowTwoPages(bool userClick = true) {
        m_server.SetPage("/a", "<html><body><a id='l' href='/b'>weiter</a></body></html>");
        View()->ShowPage(TableUrl(m_server.Port(), "/a"));
        ASSERT_TRUE(WaitForUrl(QStringLiteral("/a")));
        if (userClick) {
            // A click before the page's first frame finds no link under it.
            ASSERT_TRUE(testsupport::WaitForFirstFrame(*View()->page()));
            QTest::mouseClick(Input(), Qt::LeftButton, Qt::NoModifier, LinkPlace());
        } else {
            RunPageScript(View()->page(), QStringLiteral("document.getElementById('l').click()"));
        }
        ASSERT_TRUE(WaitForUrl(QStringLiteral("/b")));
        ASSERT_EQ(View()->history()->count(), 2);
    }
    QPoint LinkPlace() const { return apptest::LinkPlace(View()->page()); }
    QWidget* Input() const { return apptest::EngineInput(View()); }
    browser::CNoticeBar* Notice(const char* name) const {
        return m_frame->findChild<browser::CNoticeBar*>(QLatin1String(name));
    }
    void ClickMouse(Qt::MouseButton button) {
        QTest::mouseClick(Input(), button, Qt::NoModifier, QPoint(10, 10));
    }

    LoopbackHttpServer m_server;
};

struct HistoryWay {
    const char* name;
    std::function<void(BrowserHabitsTest*)> back;
    std::function<void(BrowserHabitsTest*)> forward;
};

class HistoryTest : public BrowserHabitsTest, public testing::WithParamInterface<HistoryWay> {};

TEST_P(HistoryTest, BackAndForwardWithinThePbxsPages) {
    ShowTwoPages();
    GetParam().back(this);
    ASSERT_TRUE(WaitForUrl(QStringLiteral("/a")));
    GetParam().forward(this);
    ASSERT_TRUE(WaitForUrl(QStringLiteral("/b")));
    // One step each: nothing went back or forward twice.
    EXPECT_EQ(View()->history()->currentItemIndex(), 1);
}

const HistoryWay kHistoryWays[] = {
    {"menu_items", [](BrowserHabitsTest* t) { t->View()->triggerPageAction(QWebEnginePage::Back); },
     [](BrowserHabitsTest* t) { t->View()->triggerPageAction(QWebEnginePage::Forward); }},
    {"alt_arrows",
     [](BrowserHabitsTest* t) { QTest::keyClick(t->Input(), Qt::Key_Left, Qt::AltModifier); },
     [](BrowserHabitsTest* t) { QTest::keyClick(t->Input(), Qt::Key_Right, Qt::AltModifier); }},
    {"mouse_buttons", [](BrowserHabitsTest* t) { t->ClickMouse(Qt::BackButton); },
     [](BrowserHabitsTest* t) { t->ClickMouse(Qt::ForwardButton); }},
};
INSTANTIATE_TEST_SUITE_P(Ways, HistoryTest, testing::ValuesIn(kHistoryWays),
                         [](const auto& param) { return std::string(param.param.name); });

struct CloseWay {
    const char* name;
    const char* page;
    const char* script;
};

// A page reached through a link (history of two) still ends the call when
// its script closes the window: itself, from a frame, or after silencing
// its console.
TEST_F(BrowserHabitsTest, APageClosingItselfEndsTheCallWhateverItsHistory) {
    m_server.SetPage("/frames",
                     "<html><frameset rows='50%,50%'><frame id='f' src='/b'>"
                     "<frame src='/b'></frameset></html>");
    const CloseWay cases[] = {
        {"after a link", "/b", "window.close()"},
        {"silenced console", "/b", "console.info = function () {}; window.close()"},
        {"from a frame", "/frames", "window.frames[0].close()"},
        {"a frame's own script", "/frames", "window.frames[0].eval('window.close()')"},
    };
    StartBridge();
    ASSERT_TRUE(Bridge()->StartCall("0301234", ""));
    ASSERT_NE(m_control, nullptr);
    for (const CloseWay& c : cases) {
        SCOPED_TRACE(c.name);
        ShowTwoPages(false);
        if (std::string(c.page) != "/b") {
            RunPageScript(View()->page(), QStringLiteral("location.href = '%1'").arg(c.page));
            ASSERT_TRUE(WaitForUrl(QString::fromLatin1(c.page)));
        }
        SetStatus(isdn::STATUS_CONNECTED);
        const int before = m_control->hangups;
        RunPageScript(View()->page(), QString::fromLatin1(c.script));
        EXPECT_TRUE(RunUntil([&] { return m_control->hangups == before + 1; }));
        EXPECT_TRUE(m_frame->isVisible());
    }
}

// Opens the context menu on the link of the page shown.
QMenu* OpenMenuOnLink(BrowserHabitsTest* test, browser::CViewContextMenu* menus) {
    QMenu* shown = nullptr;
    const QMetaObject::Connection connection = QObject::connect(
        menus, &browser::CViewContextMenu::Shown, [&](QMenu* menu) { shown = menu; });
    // A click before the page's first frame finds no link under it.
    EXPECT_TRUE(testsupport::WaitForFirstFrame(*test->View()->page()));
    QTest::mouseClick(test->Input(), Qt::RightButton, Qt::NoModifier, test->LinkPlace());
    RunUntil([&] { return shown != nullptr; });
    QObject::disconnect(connection);
    return shown;
}

QStringList ItemsOf(QMenu* menu) {
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) items << action->text().remove(QLatin1Char('&'));
    }
    return items;
}

QAction* ItemCalled(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text().remove(QLatin1Char('&')) == text) return action;
    }
    return nullptr;
}

// What the test saw before the item was chosen.
struct Before {
    size_t pageRequests;
    size_t targetRequests;
};

struct MenuCase {
    const char* name;
    const char* item;
    // Whether the item did what it says; the page shown is /b, reached from
    // /a, with a link to /ziel.
    std::function<bool(BrowserHabitsTest*, QSignalSpy& popups, const Before&)> done;
    // The menu is opened on /a after going back from /b, so that there is a
    // page ahead.
    bool backFirst = false;
};

bool OpensAWindowOfOurs(BrowserHabitsTest* t, QSignalSpy& popups, const Before& before) {
    return RunUntil([&] { return popups.count() == 1; }) && RunUntil([&] {
               return t->m_server.RequestsFor("/ziel").size() > before.targetRequests;
           });
}

// What the link leads to: a file, not a page, with bytes that no text
// handling would leave alone.
constexpr char kLinkedBytes[] = "TK-Sicherung\r\nNebenstelle=21\n\0\x01\xfe\xff\xe4 Ende\n";
const std::string kLinkedFile(kLinkedBytes, sizeof kLinkedBytes - 1);

// The save dialog's answer is a file in a folder of the test's; the file is
// there, whole, and nothing else is.
bool SavesTheLinkWhereTheDialogSays(BrowserHabitsTest*, QSignalSpy&, const Before&) {
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("sicherung.cfg"));
    const int asked = testsupport::WithDialogs<QFileDialog>(
        [&] { RunUntil([&] { return QFileInfo::exists(target); }); },
        [&](QFileDialog* dialog) { EXPECT_TRUE(testsupport::AnswerFileDialog(dialog, target)); });
    QFile file(target);
    if (asked != 1 || !file.open(QIODevice::ReadOnly)) return false;
    const QStringList entries =
        QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(entries, QStringList{QStringLiteral("sicherung.cfg")});
    return file.readAll().toStdString() == kLinkedFile;
}

const MenuCase kLinkMenuCases[] = {
    {"back", "Zurück",
     [](BrowserHabitsTest* t, QSignalSpy&, const Before&) { return t->WaitForUrl("/a"); }},
    {"reload", "Neu laden",
     [](BrowserHabitsTest* t, QSignalSpy&, const Before& before) {
         return RunUntil(
             [&] { return t->m_server.RequestsFor("/b").size() > before.pageRequests; });
     }},
    {"forward", "Vorwärts",
     [](BrowserHabitsTest* t, QSignalSpy&, const Before&) { return t->WaitForUrl("/b"); }, true},
    {"new_tab", "Link in neuem Reiter öffnen", OpensAWindowOfOurs},
    {"new_window", "Link in neuem Fenster öffnen", OpensAWindowOfOurs},
    {"copy_address", "Adresse des Links kopieren",
     [](BrowserHabitsTest* t, QSignalSpy&, const Before&) {
         return RunUntil(
             [t] { return QApplication::clipboard()->text() == t->Own("/ziel").toString(); });
     }},
    {"save_link", "Link speichern", SavesTheLinkWhereTheDialogSays},
};

class LinkMenuTest : public BrowserHabitsTest, public testing::WithParamInterface<MenuCase> {};

// Every item on a link's menu is German and does what it says; saving the
// page, its source and developer tools are not offered.
TEST_P(LinkMenuTest, EveryItemOfTheLinkMenuWorks) {
    auto* menus = View()->findChild<browser::CViewContextMenu*>();
    ASSERT_NE(menus, nullptr);
    m_server.SetPage("/b",
                     "<html><body><p><a id='l' href='/ziel'>Ziel der Verknüpfung</a>"
                     "</p></body></html>");
    m_server.SetPage("/ziel", kLinkedFile);
    ShowTwoPages();
    if (GetParam().backFirst) {
        View()->triggerPageAction(QWebEnginePage::Back);
        ASSERT_TRUE(WaitForUrl(QStringLiteral("/a")));
        ASSERT_TRUE(View()->page()->action(QWebEnginePage::Forward)->isEnabled());
    }
    QApplication::clipboard()->clear();
    QMenu* menu = OpenMenuOnLink(this, menus);
    ASSERT_NE(menu, nullptr);
    const QStringList items = ItemsOf(menu);
    const std::string listed = items.join(QLatin1Char('|')).toStdString();
    for (const char* absent : {"Seite speichern", "Quelltext der Seite anzeigen", "Untersuchen"}) {
        EXPECT_FALSE(items.contains(QString::fromUtf8(absent))) << listed;
    }
    QAction* item = ItemCalled(menu, QString::fromUtf8(GetParam().item));
    ASSERT_NE(item, nullptr) << listed;
    const Before before{m_server.RequestsFor("/b").size(), m_server.RequestsFor("/ziel").size()};
    QSignalSpy popups(View(), &app::CQuorbelView::PopupOpened);
    menu->close();
    item->trigger();
    EXPECT_TRUE(GetParam().done(this, popups, before));
}

// A link to another address offers no window to open it in, nor to save
// it: the window would stay empty, and the download would be refused.
TEST_F(BrowserHabitsTest, ALinkElsewhereOffersNoWindow) {
    auto* menus = View()->findChild<browser::CViewContextMenu*>();
    ASSERT_NE(menus, nullptr);
    m_server.SetPage("/b",
                     "<html><body><p><a id='l' href='http://192.168.1.1/status.html'>"
                     "Status im LAN</a></p></body></html>");
    ShowTwoPages();
    QMenu* menu = OpenMenuOnLink(this, menus);
    ASSERT_NE(menu, nullptr);
    const QStringList items = ItemsOf(menu);
    EXPECT_TRUE(items.contains(QStringLiteral("Adresse des Links kopieren")));
    EXPECT_FALSE(items.contains(QStringLiteral("Link in neuem Fenster öffnen")));
    EXPECT_FALSE(items.contains(QStringLiteral("Link in neuem Reiter öffnen")));
    EXPECT_FALSE(items.contains(QStringLiteral("Link speichern")));
    menu->close();
}

INSTANTIATE_TEST_SUITE_P(Items, LinkMenuTest, testing::ValuesIn(kLinkMenuCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

namespace {

struct ZoomKey {
    Qt::Key key;
    double factor;
};

// F5 reloads, Ctrl+plus and Ctrl+minus step the zoom, Ctrl+0 resets it.
TEST_F(BrowserHabitsTest, KeysReloadAndZoom) {
    ShowTwoPages();
    const size_t before = m_server.RequestsFor("/b").size();
    QTest::keyClick(Input(), Qt::Key_F5);
    EXPECT_TRUE(RunUntil([&] { return m_server.RequestsFor("/b").size() > before; }));
    ASSERT_TRUE(WaitForUrl(QStringLiteral("/b")));

    const ZoomKey steps[] = {
        {Qt::Key_Plus, 1.1}, {Qt::Key_Plus, 1.25}, {Qt::Key_Minus, 1.1},
        {Qt::Key_0, 1.0},    {Qt::Key_Minus, 0.9}, {Qt::Key_0, 1.0},
    };
    for (const ZoomKey& step : steps) {
        QTest::keyClick(Input(), step.key, Qt::ControlModifier);
        EXPECT_NEAR(View()->zoomFactor(), step.factor, 0.001);
    }
}

// Ctrl+F opens the find bar; what is typed is found in the page, counted.
TEST_F(BrowserHabitsTest, CtrlFFindsInThePage) {
    m_server.SetPage("/liste",
                     "<html><body><p>Rufnummer 4711</p><p>Rufnummer 0815</p>"
                     "<p>Rufnummer 4711</p></body></html>");
    View()->ShowPage(TableUrl(m_server.Port(), "/liste"));
    ASSERT_TRUE(WaitForUrl(QStringLiteral("/liste")));
    auto* bar = m_frame->findChild<browser::CFindBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    QTest::keyClick(Input(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    QSignalSpy found(bar, &browser::CFindBar::Found);
    bar->Field()->setText(QStringLiteral("4711"));
    ASSERT_TRUE(RunUntil([&] { return found.count() >= 1; }));
    EXPECT_EQ(found.last().at(1).toInt(), 2);
    EXPECT_EQ(bar->Result()->text(), QStringLiteral("1 von 2"));
    bar->FindNext();
    ASSERT_TRUE(RunUntil([&] { return found.count() >= 2; }));
    EXPECT_EQ(bar->Result()->text(), QStringLiteral("2 von 2"));
    bar->Field()->setText(QStringLiteral("9999"));
    ASSERT_TRUE(RunUntil([&] { return found.count() >= 3; }));
    EXPECT_EQ(bar->Result()->text(), QStringLiteral("Nicht gefunden"));
    QTest::keyClick(bar->Field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

QPushButton* ButtonCalled(browser::CNoticeBar* notice, const QString& text) {
    for (QPushButton* button : notice->Buttons()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// A killed renderer leaves the call standing and says so; one button brings
// the page back, the other hangs up.
TEST_F(BrowserHabitsTest, ADeadRendererShowsANoticeThatReloadsOrHangsUp) {
    StartBridge();
    ASSERT_TRUE(Bridge()->StartCall("0301234", ""));
    ASSERT_NE(m_control, nullptr);
    browser::CNoticeBar* notice = Notice("rendererCrashNotice");
    ASSERT_NE(notice, nullptr);
    for (const char* choice : {"Seite neu laden", "Auflegen"}) {
        SCOPED_TRACE(choice);
        ShowTwoPages(false);
        SetStatus(isdn::STATUS_CONNECTED);
        EXPECT_FALSE(notice->isVisible());
        const size_t before = m_server.RequestsFor("/b").size();
        ASSERT_GT(View()->page()->renderProcessPid(), 0);
        ASSERT_EQ(::kill(static_cast<pid_t>(View()->page()->renderProcessPid()), SIGKILL), 0);
        ASSERT_TRUE(RunUntil([&] { return notice->isVisible(); }));
        EXPECT_TRUE(notice->Text().contains(QStringLiteral("unerwartet beendet")));
        EXPECT_EQ(m_control->hangups, 0);
        QPushButton* button = ButtonCalled(notice, QString::fromUtf8(choice));
        ASSERT_NE(button, nullptr);
        button->click();
        if (std::string(choice) == "Auflegen") {
            EXPECT_EQ(m_control->hangups, 1);
        } else {
            EXPECT_TRUE(RunUntil([&] { return m_server.RequestsFor("/b").size() > before; }));
            EXPECT_TRUE(WaitForUrl(QStringLiteral("/b")));
            EXPECT_EQ(RunPageScript(View()->page(), QStringLiteral("document.body.innerHTML")),
                      QStringLiteral("<p>Seite /b</p>"));
        }
        EXPECT_FALSE(notice->isVisible());
    }
}

struct AddressCase {
    const char* url;
    browser::OutsideAddress kind;
};

TEST(OutsideAddressTest, PrivateAndLinkLocalMeanThePbxInternetAddressesTheDesktop) {
    using browser::OutsideAddress;
    const AddressCase cases[] = {
        {"http://192.168.1.1/status.html", OutsideAddress::PbxNetwork},
        {"http://10.1.2.3/", OutsideAddress::PbxNetwork},
        {"http://172.16.0.1/", OutsideAddress::PbxNetwork},
        {"http://172.31.255.254/", OutsideAddress::PbxNetwork},
        {"https://169.254.10.1/", OutsideAddress::PbxNetwork},
        {"http://[fd00::1]/", OutsideAddress::PbxNetwork},
        {"http://[fe80::1]/", OutsideAddress::PbxNetwork},
        {"http://[::ffff:192.168.1.1]/", OutsideAddress::PbxNetwork},
        {"http://172.32.0.1/", OutsideAddress::Internet},
        {"http://8.8.8.8/", OutsideAddress::Internet},
        {"https://www.example.com/handbuch.pdf", OutsideAddress::Internet},
        {"http://[2001:4860::8888]/", OutsideAddress::Internet},
        {"http://127.0.0.1:1/", OutsideAddress::Unreachable},
        {"http://localhost:1/", OutsideAddress::Unreachable},
        {"http://tk-anlage/", OutsideAddress::Unreachable},
        {"http://anlage.local/", OutsideAddress::Unreachable},
        {"http://224.0.0.1/", OutsideAddress::Unreachable},
        {"http://0.0.0.0/", OutsideAddress::Unreachable},
        {"ftp://192.168.1.1/", OutsideAddress::Unreachable},
        {"file:///etc/passwd", OutsideAddress::Unreachable},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(browser::ClassifyOutsideAddress(QUrl(QString::fromLatin1(c.url))), c.kind)
            << c.url;
    }
}

TEST(OutsideAddressTest, ThroughTheRelayKeepsPathQueryAndFragment) {
    EXPECT_EQ(browser::ThroughRelay(QUrl("http://user:pw@192.168.1.1:8080/a/b.html?x=1&y=%C3%A4#t"),
                                    4711),
              QUrl("http://localhost:4711/a/b.html?x=1&y=%C3%A4#t"));
    EXPECT_EQ(browser::ThroughRelay(QUrl("http://192.168.1.1"), 4711),
              QUrl("http://localhost:4711/"));
}

// Receives what the program hands to the desktop's browser.
class DesktopBrowser : public QObject {
    Q_OBJECT
public:
    DesktopBrowser() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open");
    }
    ~DesktopBrowser() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    std::vector<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

struct RefusedWay {
    const char* name;
    // The page shown, and the script that sends it away.
    const char* path;
    const char* script;
};

// A link, a redirect and a script to the PBX's own network address: the
// view goes nowhere, says which address and why, and one click opens the
// same path and query through the relay.
class RefusedAddressTest : public BrowserHabitsTest {
protected:
    // Shows a page whose resources lie at origin, and waits until the page
    // has tried them all: its last request, to our own listener, comes after.
    void ShowPageWithResourcesAt(const std::string& origin) {
        m_server.SetPage("/bilder", "<html><head><link rel='stylesheet' href='" + origin +
                                        "/stil.css'><script src='" + origin +
                                        "/skript.js'></script></head><body><img src='" + origin +
                                        "/logo.png'><iframe src='" + origin +
                                        "/rahmen.html'></iframe><script>fetch('" + origin +
                                        "/daten').catch(function () {}).then(function () {"
                                        " location.href = '/fertig'; });</script></body></html>");
        View()->ShowPage(TableUrl(m_server.Port(), "/bilder"));
        ASSERT_TRUE(WaitForUrl(QStringLiteral("/fertig")));
    }

    // The ways a page reaches an address besides loading from it: a hint to
    // connect ahead, a socket, a beacon and a fetch that outlive the page, a
    // service worker's own fetch, and a form sent there. The page waits for
    // all it can, then sends the form, which the view refuses. The engine of
    // today opens no socket for the hint, with or without its DNS prefetching;
    // the hint stays here for an engine that would.
    void TryOtherWaysTo(const std::string& origin) {
        m_server.SetScript("/helfer.js",
                           "self.addEventListener('message', function (event) {"
                           " fetch('" +
                               origin +
                               "/helfer').catch(function () {})"
                               ".then(function () { event.source.postMessage('fertig'); }); });");
        m_server.SetPage(
            "/wege", "<html><head><link rel='preconnect' href='" + origin +
                         "'></head><body><form id='f' method='post' action='" + origin +
                         "/formular'><input name='a' value='1'></form><script>"
                         "try { new WebSocket('ws" +
                         origin.substr(std::string("http").size()) +
                         "/sockel'); } catch (e) {}"
                         "try { navigator.sendBeacon('" +
                         origin +
                         "/bake', 'x'); } catch (e) {}"
                         "var keep = fetch('" +
                         origin +
                         "/halten', {method: 'POST', body: 'x',"
                         " keepalive: true}).catch(function () {});"
                         "var worker = !navigator.serviceWorker ? Promise.resolve() :"
                         " navigator.serviceWorker.register('/helfer.js')"
                         ".then(function () { return navigator.serviceWorker.ready; })"
                         ".then(function (registration) { return new Promise(function (answered) {"
                         " navigator.serviceWorker.onmessage = answered;"
                         " registration.active.postMessage('los'); }); })"
                         ".catch(function () {});"
                         "Promise.all([keep, worker]).then(function () {"
                         " document.getElementById('f').submit(); });"
                         "</script></body></html>");
        browser::CNoticeBar* notice = Notice("blockedNavigationNotice");
        ASSERT_NE(notice, nullptr);
        View()->ShowPage(TableUrl(m_server.Port(), "/wege"));
        ASSERT_TRUE(WaitForUrl(QStringLiteral("/wege")));
        ASSERT_TRUE(RunUntil([&] { return notice->isVisible(); }));
        EXPECT_TRUE(notice->Text().contains(QString::fromStdString(origin)))
            << notice->Text().toStdString();
    }

    void Run(const char* privateHost) {
        const std::string target = std::string("http://") + privateHost + "/status.html?port=2";
        m_server.SetPage("/links",
                         "<html><body><a id='l' href='" + target + "'>Status</a></body></html>");
        m_server.SetRedirect("/umleitung", target);
        m_server.SetPage("/status.html?port=2", "<html><body>Status der Anlage</body></html>");
        const RefusedWay ways[] = {
            {"link", "/links", "document.getElementById('l').click()"},
            {"redirect", "/links", "location.href = '/umleitung'"},
            {"script", "/links", "location.href = document.getElementById('l').href"},
        };
        browser::CNoticeBar* notice = Notice("blockedNavigationNotice");
        ASSERT_NE(notice, nullptr);
        for (const RefusedWay& way : ways) {
            SCOPED_TRACE(way.name);
            View()->ShowPage(TableUrl(m_server.Port(), way.path));
            ASSERT_TRUE(WaitForUrl(QString::fromLatin1(way.path)));
            EXPECT_FALSE(notice->isVisible());
            const size_t before = m_server.RequestsFor("/status.html?port=2").size();
            RunPageScript(View()->page(), QString::fromLatin1(way.script));
            ASSERT_TRUE(RunUntil([&] { return notice->isVisible(); }));
            EXPECT_TRUE(notice->Text().contains(QString::fromStdString(target)))
                << notice->Text().toStdString();
            EXPECT_TRUE(notice->Text().contains(QStringLiteral("Fernwartung")));
            EXPECT_EQ(View()->url(), Own(QString::fromLatin1(way.path)));
            QPushButton* button =
                ButtonCalled(notice, QStringLiteral("Über die ISDN-Verbindung öffnen"));
            ASSERT_NE(button, nullptr);
            button->click();
            EXPECT_TRUE(RunUntil(
                [&] { return m_server.RequestsFor("/status.html?port=2").size() > before; }));
            EXPECT_TRUE(WaitForUrl(QStringLiteral("/status.html?port=2")));
            EXPECT_FALSE(notice->isVisible());
        }
    }
};

TEST_F(RefusedAddressTest, PrivateAddressesShowTheNoticeAndOpenThroughTheRelay) {
    Run("192.168.1.1");
}

// The same cases with the PBX's address present in a network of the test's
// own (tests/app/private-network.sh puts 192.168.1.1 on the loopback of a
// fresh namespace): a listener there counts every connection, and there must
// be none.
TEST_F(RefusedAddressTest, NoConnectionReachesThePrivateAddress) {
    if (!std::getenv("QUORBEL_PRIVATE_NETWORK")) {
        GTEST_SKIP() << "runs inside its own network namespace only";
    }
    apptest::ConnectionCounter pbx("192.168.1.1", 80);
    ASSERT_TRUE(pbx.Listening());
    apptest::ConnectionCounter probe("192.168.1.1", 81);
    ASSERT_TRUE(probe.Listening());
    // The counter would see a connection if one were made.
    ASSERT_TRUE(probe.ConnectOnce());
    ASSERT_TRUE(RunUntil([&] { return probe.Count() == 1; }));
    TryOtherWaysTo("http://192.168.1.1");
    Run("192.168.1.1");
    ShowPageWithResourcesAt("http://192.168.1.1");
    EXPECT_EQ(pbx.Count(), 0);
}

// A page's images, scripts, stylesheets, frames and fetches elsewhere are
// not fetched either.
TEST_F(RefusedAddressTest, ResourcesElsewhereAreNotFetched) {
    LoopbackHttpServer stranger;
    ShowPageWithResourcesAt("http://127.0.0.1:" + std::to_string(stranger.Port()));
    EXPECT_TRUE(stranger.Requests().empty()) << stranger.Requests()[0];
}

// An internet address (a maker's manual) opens in the desktop's browser on
// the user's click, and not before.
TEST_F(BrowserHabitsTest, AnInternetAddressOpensInTheDesktopsBrowserOnAClickOnly) {
    DesktopBrowser browser;
    const QString manual = QStringLiteral("https://www.example.com/handbuch.pdf");
    m_server.SetPage("/links", "<html><body><a id='l' href='" + manual.toStdString() +
                                   "'>Handbuch</a></body></html>");
    View()->ShowPage(TableUrl(m_server.Port(), "/links"));
    ASSERT_TRUE(WaitForUrl(QStringLiteral("/links")));
    browser::CNoticeBar* notice = Notice("blockedNavigationNotice");
    RunPageScript(View()->page(), QStringLiteral("document.getElementById('l').click()"));
    ASSERT_TRUE(RunUntil([&] { return notice->isVisible(); }));
    EXPECT_TRUE(notice->Text().contains(manual));
    EXPECT_TRUE(browser.opened.empty());
    QPushButton* button = ButtonCalled(notice, QStringLiteral("Im Browser öffnen"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0], QUrl(manual));
}

}  // namespace

#include "BrowserHabitsTest.moc"
