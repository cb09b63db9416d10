// The program as a technician uses it: the real application object with its
// window and browser view, libcapi20 and the PBX simulator. The first call is
// dialled from the command line at start-up and watched from the start; every
// case then brings the call into the state it needs, so the cases hold in any
// order (--gtest_shuffle) and alone (--gtest_filter).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStringList>
#include <QWebEnginePage>
#include <algorithm>
#include <cstdio>

#include "browser/NoticeBar.h"
#include "isdn/CallOwner.h"
#include "tests/e2e/ProgramCallFixture.h"
#include "tests/support/Drawn.h"

namespace {

using testsupport::RunUntil;

constexpr const char* kPbxNumber = "0301234";
constexpr const char* kStartTitle = "Übersicht – TK 2408";
// CTest counts a run that ends with this code as skipped.
constexpr int kSkipped = QUORBEL_SKIP_RETURN_CODE;

// The cases reach the program through the fixture; the start-up watch and
// the free helpers below through this door.
class ProgramDoor : public e2etest::ProgramCallTest {
public:
    static app::CQuorbelApp& App() { return *s_app; }
    using ProgramCallTest::PageText;
    using ProgramCallTest::RunScript;
    using ProgramCallTest::View;
};

app::CQuorbelApp& App() {
    return ProgramDoor::App();
}
app::CQuorbelView& View() {
    return ProgramDoor::View();
}

QVariant RunScript(const QString& script) {
    return ProgramDoor::RunScript(script);
}

QString PageText() {
    return ProgramDoor::PageText();
}

bool WaitForTitle(const QString& title, int boundMs = 60000) {
    return RunUntil([&] { return View().title() == title && !View().page()->isLoading(); },
                    boundMs);
}

bool WaitForText(const QString& text, int boundMs = 60000) {
    QElapsedTimer polled;
    polled.start();
    return RunUntil(
        [&] {
            // Ask the engine no more than ten times a second.
            if (polled.elapsed() < 100) return false;
            polled.restart();
            return PageText().contains(text);
        },
        boundMs);
}

// The page's background is not white: only its first frame shows that its
// text is there.
void Screenshot(const char* name) {
    EXPECT_TRUE(testsupport::WaitForFirstFrame(*View().page())) << name;
    QDir().mkpath(QUORBEL_SCREENSHOT_DIR);
    App().MainFrame()->grab().save(QString(QUORBEL_SCREENSHOT_DIR) + "/" + name);
}

int Status() {
    return App().Bridge()->Report().status;
}

// Runs a script that leads to a navigation and waits until that has loaded.
bool Navigate(const QString& script, int boundMs = 60000) {
    int finished = 0;
    const auto connection =
        QObject::connect(&View(), &QWebEngineView::loadFinished, [&finished](bool) { ++finished; });
    RunScript(script);
    const bool loaded =
        RunUntil([&] { return finished > 0 && !View().page()->isLoading(); }, boundMs);
    QObject::disconnect(connection);
    return loaded;
}

// The pages the start-up call showed, in order, as the user saw them.
class CStartUpWatch {
public:
    void Start() {
        // The view's own signal: a call brings a page of its own.
        m_connection =
            QObject::connect(&View(), &QWebEngineView::loadFinished, [this](bool) { Record(); });
    }
    // The start-up call has reached the PBX's start page, or failed.
    bool Settled() const { return m_bStartPageSeen || Status() == isdn::STATUS_READY; }
    bool StartPageSeen() const { return m_bStartPageSeen; }
    const QStringList& Texts() const { return m_texts; }

private:
    void Record() {
        const QString title = View().title();
        View().page()->runJavaScript("document.body ? document.body.innerText : ''",
                                     [this, title](const QVariant& text) {
                                         m_texts << text.toString();
                                         if (title != kStartTitle) return;
                                         m_bStartPageSeen = true;
                                         QObject::disconnect(m_connection);
                                     });
    }

    QMetaObject::Connection m_connection;
    QStringList m_texts;
    bool m_bStartPageSeen = false;
};

CStartUpWatch& StartUpWatch() {
    static CStartUpWatch watch;
    return watch;
}

// Dials once the program takes a call again: after a call it switches the
// relay off on its own event, a moment after the status says "ready".
bool Dial(const char* number) {
    return RunUntil([number] { return App().Bridge()->StartCall(number, ""); }, 60000);
}

// A call to the PBX stands, made now if none does.
bool ConnectedToPbx() {
    if (Status() == isdn::STATUS_CONNECTED) return true;
    return Dial(kPbxNumber) && WaitForTitle(kStartTitle) && Status() == isdn::STATUS_CONNECTED;
}

// No call stands, and the status page shows so.
bool Idle() {
    if (Status() == isdn::STATUS_CONNECTED) App().Bridge()->EndCall();
    return RunUntil([] { return Status() == isdn::STATUS_READY && !View().page()->isLoading(); },
                    60000);
}

class Program : public e2etest::ProgramCallTest {
protected:
    // Whatever runs first waits for the start-up call, so that no case
    // dials across it; each case brings the call into the state it needs.
    void SetUp() override {
        ASSERT_TRUE(RunUntil([] { return StartUpWatch().Settled(); }, 90000));
    }
    void TearDown() override {}
};

TEST_F(Program, DialledFromTheCommandLineShowsThePbxStartPage) {
    ASSERT_TRUE(StartUpWatch().StartPageSeen());
    // The status page told that the PBX was being dialled (the page's text
    // folds the two blanks before the number), then the PBX's own start page
    // arrived through the relay.
    const QStringList& texts = StartUpWatch().Texts();
    const auto dialling = std::find_if(texts.begin(), texts.end(), [](const QString& text) {
        return text.contains(QString("Wähle ... ") + kPbxNumber);
    });
    ASSERT_NE(dialling, texts.end()) << texts.join("\n---\n").toStdString();
    EXPECT_TRUE(texts.last().contains("ISDN-Telefonanlage TK 2408"));
    ASSERT_TRUE(ConnectedToPbx());
    if (View().title() == kStartTitle) Screenshot("pbx-start-page.png");
}

TEST_F(Program, AFormValueShowsOnTheNextPage) {
    ASSERT_TRUE(ConnectedToPbx());
    ASSERT_TRUE(Navigate("location.href = '/nebenstellen'"));
    ASSERT_EQ(View().title(), QString("Nebenstellen – TK 2408"));
    ASSERT_TRUE(
        Navigate("document.querySelector('input[name=name1]').value = 'Werkstatt Süd';"
                 "document.querySelector('form').submit();"));
    EXPECT_TRUE(PageText().contains("gespeichert")) << PageText().toStdString();
    // Still there when the page is asked for anew.
    ASSERT_TRUE(Navigate("location.href = '/nebenstellen'"));
    EXPECT_EQ(RunScript("document.querySelector('input[name=name1]').value").toString(),
              QString("Werkstatt Süd"));
    Screenshot("pbx-form-page.png");
}

TEST_F(Program, TheLargePageArrivesWhole) {
    ASSERT_TRUE(ConnectedToPbx());
    ASSERT_TRUE(Navigate("location.href = '/anrufliste'", 120000));
    ASSERT_EQ(View().title(), QString("Anrufliste – TK 2408"));
    EXPECT_GT(RunScript("document.documentElement.outerHTML.length").toInt(), 190000);
    // The page's last element came through, so nothing was cut off.
    EXPECT_TRUE(RunScript("!!document.querySelector('footer')").toBool());
}

TEST_F(Program, ThePagesBeendenScriptEndsTheCallAndTheWindowStays) {
    ASSERT_TRUE(ConnectedToPbx());
    RunScript("document.querySelector('a.beenden').click()");
    EXPECT_TRUE(WaitForText("Aufgelegt"));
    EXPECT_EQ(Status(), isdn::STATUS_READY);
    EXPECT_EQ(App().Bridge()->Report().reason, 0x3490);
    EXPECT_TRUE(App().MainFrame()->isVisible());
    Screenshot("status-page-after-call.png");
}

TEST_F(Program, NumbersThatFailShowTheirReasonOnTheStatusPage) {
    struct Case {
        const char* number;
        const char* reason;
    };
    ASSERT_TRUE(Idle());
    for (const Case& c : {Case{"0307777", "ETSI x83: Teilnehmer nicht bekannt!"},
                          Case{"0301111", "ETSI x91: Teilnehmer besetzt"}}) {
        ASSERT_TRUE(Dial(c.number));
        EXPECT_TRUE(WaitForText(c.reason)) << c.number;
        EXPECT_EQ(Status(), isdn::STATUS_READY);
    }
    Screenshot("status-page-busy.png");
}

TEST_F(Program, TheNextCallAfterwardsWorks) {
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(Dial(kPbxNumber));
    ASSERT_TRUE(WaitForTitle(kStartTitle));
    App().Bridge()->EndCall();
    EXPECT_TRUE(WaitForText("Aufgelegt"));
}

struct LanCase {
    const char* script;
    const char* wanted;
    const char* title;
};

// A link and a redirect to the PBX's address in its own network go nowhere;
// the notice names the address, and its button opens the same page through
// the relay.
TEST_F(Program, ThePbxsNetworkAddressOpensThroughTheRelay) {
    ASSERT_TRUE(ConnectedToPbx());
    auto* notice = App().MainFrame()->findChild<browser::CNoticeBar*>(
        QStringLiteral("blockedNavigationNotice"));
    ASSERT_NE(notice, nullptr);
    const LanCase cases[] = {
        {"document.getElementById('lan').click()", "http://192.168.1.1/anrufliste",
         "Anrufliste – TK 2408"},
        {"document.getElementById('umleitung').click()", "http://192.168.1.1/datum",
         "Datum und Uhrzeit – TK 2408"},
    };
    for (const LanCase& c : cases) {
        SCOPED_TRACE(c.wanted);
        RunScript("location.href = '/netzwerk'");
        ASSERT_TRUE(WaitForTitle(QStringLiteral("Netzwerk – TK 2408")));
        RunScript(QString::fromLatin1(c.script));
        ASSERT_TRUE(RunUntil([&] { return notice->isVisible(); }, 60000));
        EXPECT_TRUE(notice->Text().contains(QString::fromLatin1(c.wanted)));
        EXPECT_EQ(View().title(), QStringLiteral("Netzwerk – TK 2408"));
        ASSERT_EQ(notice->Buttons().size(), 1u);
        notice->Buttons()[0]->click();
        EXPECT_TRUE(WaitForTitle(QString::fromUtf8(c.title)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs neither the simulator nor a window.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // The first call is dialled from the command line. The dial delay is
    // long enough for the engine to show the dialling page first, even on a
    // loaded machine.
    e2etest::ProgramCallTest::StartProgram(
        {{"--port", "0", "--dial-delay", "5000", "--rate", "512000"},
         QString::fromUtf8(kStartTitle),
         {"-d", kPbxNumber}});
    if (!e2etest::ProgramCallTest::SimulatorUp()) {
        std::puts("libcapi20.so.3 or the PBX simulator is missing");
        return kSkipped;
    }
    if (!e2etest::ProgramCallTest::Running()) return 1;
    StartUpWatch().Start();
    const int result = RUN_ALL_TESTS();
    e2etest::ProgramCallTest::StopProgram();
    return result;
}
