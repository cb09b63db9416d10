// Who ended the call, end to end: the program through libcapi20 against the
// simulator, which loses the program's TCP connection, clears with a cause of
// the PBX, the network or the line, or sends what the program must refuse.
// The notice above the status page and the page itself name the same party.
// Also "Anmeldung vergessen" through the menu, between calls to two numbers.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <optional>

#include "app/CallEndNotice.h"
#include "browser/LoginDlg.h"
#include "res/Resource.h"
#include "tests/e2e/ProgramCallFixture.h"
#include "tests/support/Drawn.h"

namespace {

using testsupport::RunUntil;

const QString kStartTitle = QStringLiteral("Übersicht – TK 2408");
constexpr const char* kSecondPbx = "0409999";

class CallEndCauseTest : public e2etest::ProgramCallTest {
public:
    static void EndProgram() { StopProgram(); }

protected:
    static void SetUpTestSuite() { StartProgram(SimArgs({}), kStartTitle); }
    // Each case makes its own call, after the simulator it needs.
    void SetUp() override {
        if (!s_app) GTEST_SKIP() << "libcapi20.so.3 or the PBX simulator is missing";
    }

    static bool StatusPageStands() {
        return Status() == isdn::STATUS_READY && !Bridge().RelayActive() &&
               View().url().path() == QStringLiteral("/HttpStatus.html") && !View().IsBusy();
    }
    static app::CCallEndNotice& Notice() { return *s_app->MainFrame()->CallEndNotice(); }
    static QString NoticeText() { return Notice().isVisible() ? Notice().Text() : QString(); }
    static QString StatusPageText() {
        return testsupport::RunPageScript(*View().page(), QStringLiteral("document.body.innerText"))
            .toString();
    }
    static QAction* MenuItem(unsigned id) {
        for (QAction* top : s_app->MainFrame()->menuBar()->actions()) {
            if (!top->menu()) continue;
            for (QAction* item : top->menu()->actions())
                if (item->data().toUInt() == id) return item;
        }
        return nullptr;
    }
};

class ProgramEnd : public testing::Environment {
public:
    void TearDown() override { CallEndCauseTest::EndProgram(); }
};
[[maybe_unused]] testing::Environment* const kProgramEnd =
    testing::AddGlobalTestEnvironment(new ProgramEnd);

enum class Trigger {
    Itself,    // the simulator's option ends the call by itself
    ClearNow,  // once the start page stands, the far end clears
};

struct CauseRow {
    const char* name;
    std::vector<std::string> sim;
    Trigger trigger;
    // The notice's first line, and the status page says it too.
    const char* sentence;
    // Words the status page must not say.
    const char* notOnPage;
};

class CauseTest : public CallEndCauseTest, public testing::WithParamInterface<CauseRow> {};

TEST_P(CauseTest, NoticeAndStatusPageNameWhoEndedTheCall) {
    const CauseRow& row = GetParam();
    ASSERT_TRUE(RestartSim(row.sim));
    if (row.trigger == Trigger::ClearNow) {
        ASSERT_TRUE(CallUp());
        ::kill(s_sim->Pid(), SIGUSR1);
    } else {
        ASSERT_TRUE(Bridge().StartCall(kPbxNumber, ""));
    }
    const QString sentence = QString::fromUtf8(row.sentence);
    ASSERT_TRUE(RunUntil([] { return StatusPageStands() && Notice().isVisible(); }, 60000))
        << "status " << Status() << ", notice " << NoticeText().toStdString();
    EXPECT_EQ(NoticeText().section(QLatin1Char('\n'), 0, 0).toStdString(), sentence.toStdString());
    ASSERT_EQ(Notice().Buttons().size(), 1u);
    EXPECT_EQ(Notice().Buttons().front()->text(), QStringLiteral("Erneut verbinden"));
    QString page;
    EXPECT_TRUE(RunUntil(
        [&] {
            page = StatusPageStands() ? StatusPageText() : QString();
            return page.contains(sentence);
        },
        30000))
        << page.toStdString();
    if (*row.notOnPage) {
        EXPECT_FALSE(page.contains(QString::fromUtf8(row.notOnPage))) << page.toStdString();
    }
    if (std::string(row.name) == "CapiLinkDropped") {
        QDir().mkpath(QStringLiteral(QUORBEL_SCREENSHOT_DIR));
        QWidget* window = s_app->MainFrame();
        EXPECT_TRUE(
            RunUntil([&] { return testsupport::Drawn(&View(), QRect(0, 0, 400, 200)); }, 30000));
        EXPECT_TRUE(window->grab().save(
            QStringLiteral(QUORBEL_SCREENSHOT_DIR "/notice-capi-link-lost.png")));
    }
    // The next call works, and comes up with no notice.
    ASSERT_TRUE(RestartSim({}));
    ASSERT_TRUE(CallUp());
    EXPECT_FALSE(Notice().isVisible());
    EXPECT_TRUE(CallDown());
}

const CauseRow kCauses[] = {
    // The first block the program sends in the call drops its connection.
    {"CapiLinkDropped",
     {"--drop-at", "data"},
     Trigger::Itself,
     "Die Verbindung zum CAPI-Server ist abgebrochen.",
     "Die Anlage hat die Verbindung"},
    {"PbxClears", {}, Trigger::ClearNow, "Die Anlage hat die Verbindung beendet.", "CAPI-Server"},
    {"LineFailureReportedByTheFarSide",
     {"--disconnect-reason", "3301"},
     Trigger::ClearNow,
     "Die ISDN-Leitung ist ausgefallen (Capi: 0x3301).",
     "CAPI-Server"},
    {"NetworkClears",
     {"--disconnect-reason", "34a2"},
     Trigger::ClearNow,
     "Das ISDN-Netz hat die Verbindung beendet (Capi: 0x34a2).",
     "Die Anlage hat die Verbindung"},
    // The first answer carries a block longer than the program registered.
    {"FrameRefused",
     {"--oversized-block", "2049"},
     Trigger::Itself,
     "Quorbel hat die Verbindung wegen eines Fehlers beendet.",
     "Die Anlage hat die Verbindung"},
    // A CONNECT_ACTIVE_IND too short to name its call: the program clears.
    {"ProtocolFaultClearing",
     {"--malformed-at", "active", "--malformed-kind", "truncated"},
     Trigger::Itself,
     "Quorbel hat die Verbindung wegen eines Fehlers beendet.",
     "Die Anlage hat die Verbindung"},
};

INSTANTIATE_TEST_SUITE_P(EveryCause, CauseTest, testing::ValuesIn(kCauses),
                         [](const testing::TestParamInfo<CauseRow>& param) {
                             return std::string(param.param.name);
                         });

// An upload whose bytes have all gone out before the PBX ends the call: the
// notice says so, and that nobody knows whether the PBX took it.
TEST_F(CallEndCauseTest, UploadAllSentBeforeTheFarEndClearedSaysTheyWentOut) {
    ASSERT_TRUE(RestartSim({}));
    ASSERT_TRUE(CallUp());
    View().page()->runJavaScript(QStringLiteral(
        "fetch('/empfang', {method: 'POST', body: 'x'.repeat(100000)}).catch(() => {})"));
    // The last bytes have gone to the line once the sender has taken them;
    // the PBX answers only after the line has carried them, a second or more
    // later at this rate, and clears before that.
    ASSERT_TRUE(RunUntil(
        [] {
            const auto upload = Bridge().Upload();
            return upload && upload->sent == upload->total;
        },
        60000));
    ::kill(s_sim->Pid(), SIGUSR1);
    ASSERT_TRUE(RunUntil([] { return StatusPageStands() && Notice().isVisible(); }, 60000))
        << "status " << Status();
    EXPECT_EQ(NoticeText().toStdString(),
              "Die Anlage hat die Verbindung beendet.\nAlle 100.000 Bytes des Hochladens wurden "
              "gesendet. Danach endete die Verbindung. Ob die Anlage sie übernommen hat, ist "
              "nicht bekannt.");
}

// "Anmeldung vergessen" through the menu acts on the number F9 dials: the
// next call to it asks for the login again; the other number's login stays.
TEST_F(CallEndCauseTest, ForgetLoginThroughTheMenuAsksForThatNumbersLoginAgainOnly) {
    ASSERT_TRUE(RestartSim({"--second-pbx-number", kSecondPbx}));
    const auto visitProtected = [](const char* number) {
        EXPECT_TRUE(CallUp(number));
        const int logins = WithDialogs<browser::CLoginDlg>(
            [](browser::CLoginDlg* dialog) {
                dialog->findChild<QLineEdit*>(QStringLiteral("user"))->setText("admin");
                dialog->findChild<QLineEdit*>(QStringLiteral("password"))->setText("geheim");
                dialog->accept();
            },
            [] {
                Go(QStringLiteral("/geschuetzt"));
                RunUntil([] { return PageShown(QStringLiteral("Geschützter Bereich – TK 2408")); },
                         60000);
            });
        EXPECT_TRUE(PageShown(QStringLiteral("Geschützter Bereich – TK 2408")))
            << View().title().toStdString();
        EXPECT_TRUE(CallDown());
        return logins;
    };
    EXPECT_EQ(visitProtected(kPbxNumber), 1);
    EXPECT_EQ(visitProtected(kSecondPbx), 1);
    // F9 would dial the second number: the item names it.
    QAction* forget = MenuItem(res::ID_FORGET_LOGIN);
    ASSERT_NE(forget, nullptr);
    // The menu follows the call's end and the profile kept as they come.
    ASSERT_TRUE(testsupport::RunUntil([&] {
        return forget->isEnabled() &&
               forget->text() == QStringLiteral("&Anmeldung vergessen für ") + kSecondPbx;
    })) << forget->text().toStdString()
        << (forget->isEnabled() ? " enabled" : " disabled") << ", "
        << View().Profiles().Numbers().size() << " kept, status " << Status();
    forget->trigger();
    EXPECT_EQ(visitProtected(kPbxNumber), 0) << "the other number's login was dropped";
    EXPECT_EQ(visitProtected(kSecondPbx), 1) << "the forgotten login was still there";
}

}  // namespace
