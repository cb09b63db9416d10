// The PBX restarts and ends the call; one key dials it again, and the view
// shows the PBX's start page with an offer above it to go back to the page
// the technician was on. Only the offer's click asks the PBX for that page,
// which then comes logged in, with the resources the first call had cached.
// Through the program's relay and libcapi20 to the simulator with its
// default cache headers, which clears the call on its "clear now" signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <cstdint>
#include <ostream>

#include "browser/LoginDlg.h"
#include "browser/ResumeOfferNotice.h"
#include "res/Resource.h"
#include "tests/e2e/ProgramCallFixture.h"
#include "tests/support/Drawn.h"

namespace {

using testsupport::RunIdleUntil;
using testsupport::RunUntil;

const QString kStartTitle = QStringLiteral("Übersicht – TK 2408");
const QString kGrantedTitle = QStringLiteral("Geschützter Bereich – TK 2408");
// A page that acts on a plain GET, as a restart link does.
const QString kRestart = QStringLiteral("/neustart");
const QString kRestartTitle = QStringLiteral("Neustart – TK 2408");
// Behind the login, two pages down from the start page; with a query, which
// the way back keeps.
const QString kDeepPage = QStringLiteral("/geschuetzt?seite=2");
// The resources of every page, which the simulator lets a browser keep.
const char* const kCached[] = {"GET /stil.css ", "GET /bilder/logo.svg "};
// The head of the request that marks the end of the first call in the list
// of heads.
const QString kMark = QStringLiteral("/anfragen?ende-des-ersten-rufs");

struct ResumeRow {
    const char* name;
    // What the technician did after the deep page had stood for 11 s: a page
    // visited by GET or sent to by POST, and the time from its end to the
    // clearing. Null: nothing.
    const char* after;
    bool post;
    std::int64_t settledMs;
};

void PrintTo(const ResumeRow& row, std::ostream* out) {
    *out << row.name;
}

class ResumeFixture : public e2etest::ProgramCallTest {
public:
    static void SetUpTestSuite() {
        StartProgram({"--port", "0", "--dial-delay", "0", "--rate", "64000"}, kStartTitle);
    }
    // The engine starts once per process: the program stays for every suite
    // of the binary, and goes with the environment at the end.

protected:
    // The call's clock is the one this test advances: no waiting for time
    // to pass, and nothing a slow machine can make old enough by itself.
    void SetUp() override {
        s_nowMs = 0;
        if (s_app) View().SetResumeClock([] { return s_nowMs; });
        ProgramCallTest::SetUp();
    }
    // Each row starts from nothing kept of the PBX, whatever an earlier one
    // left, and on the stopped clock: the next call comes up on the start page.
    void TearDown() override {
        ProgramCallTest::TearDown();
        if (!s_app) return;
        View().ForgetProfile(kPbxNumber);
        View().SetResumeClock([] { return std::int64_t{0}; });
    }

    static QString Target() {
        const QUrl url = View().url();
        return url.path() + (url.hasQuery() ? QLatin1Char('?') + url.query() : QString());
    }
    static bool Shows(const QString& target) {
        return Target() == target && !View().IsBusy() && !View().title().isEmpty();
    }
    // Goes to the page and waits for it; a login asked for meanwhile is given.
    static bool Visit(const QString& target) {
        bool shown = false;
        WithDialogs<browser::CLoginDlg>(LogIn, [&] {
            Go(target);
            shown = RunUntil([&] { return Shows(target); }, 60000);
        });
        return shown;
    }
    // Sends an empty form by POST from the page shown and waits for the answer.
    static bool Post(const QString& target) {
        RunScript(QStringLiteral("const f = document.createElement('form'); f.method = 'post'; "
                                 "f.action = '%1'; document.body.appendChild(f); "
                                 "setTimeout(() => f.submit(), 0); true")
                      .arg(target));
        return RunUntil([&] { return Shows(target); }, 60000);
    }
    static void LogIn(browser::CLoginDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("user"))->setText(QStringLiteral("admin"));
        dialog->findChild<QLineEdit*>(QStringLiteral("password"))
            ->setText(QStringLiteral("geheim"));
        dialog->accept();
    }
    // The heads the simulator kept, newest last, fetched by the page itself.
    static QString Heads(const QString& path) {
        return RunScript(QStringLiteral("const x = new XMLHttpRequest(); "
                                        "x.open('GET', '%1', false); x.send(); x.responseText")
                             .arg(path))
            .toString();
    }

    // The far end clears the call now, as a PBX that restarts.
    static bool ClearByTheFarEnd() {
        ::kill(s_sim->Pid(), SIGUSR1);
        return RunUntil(
            [] {
                return Status() == isdn::STATUS_READY &&
                       View().url().path() == QStringLiteral("/HttpStatus.html") &&
                       !View().IsBusy();
            },
            60000);
    }
    // "Wahlwiederholung", as F9 triggers it; its text names the number.
    static QAction* RedialAction() {
        for (QAction* top : s_app->MainFrame()->menuBar()->actions()) {
            if (!top->menu()) continue;
            for (QAction* item : top->menu()->actions()) {
                if (item->data().toUInt() == res::ID_REDIAL) return item;
            }
        }
        return nullptr;
    }

    // The first call stands on the page for 11 s, the PBX clears it, and
    // F9 brings the second call up on the start page.
    static testing::AssertionResult StoodThenRedialled(const QString& page) {
        if (!Visit(page)) return testing::AssertionFailure() << "no " << page.toStdString();
        s_nowMs += 11000;
        return Redialled();
    }
    static testing::AssertionResult Redialled() {
        if (!ClearByTheFarEnd()) return testing::AssertionFailure() << "call not cleared";
        QAction* redial = RedialAction();
        if (!redial) return testing::AssertionFailure() << "no redial command";
        // The command follows the status as the call's end is recorded.
        if (!RunUntil([&] { return redial->isEnabled(); }))
            return testing::AssertionFailure() << "redial stays disabled";
        redial->trigger();
        if (!RunUntil([] { return Status() == isdn::STATUS_CONNECTED && PageShown(s_startTitle); },
                      60000))
            return testing::AssertionFailure() << "shows " << Target().toStdString();
        return testing::AssertionSuccess();
    }

    static browser::CResumeOfferNotice* Offer() {
        return s_app->MainFrame()->findChild<browser::CResumeOfferNotice*>();
    }
    static bool Offers(const QString& title) {
        const browser::CResumeOfferNotice* offer = Offer();
        return offer && offer->isVisible() && offer->Buttons().size() == 1 &&
               offer->Buttons()[0]->text() == QStringLiteral("Zurück zu ‚%1‘").arg(title);
    }
    // Clicks the offer and waits for the page; a login asked for is refused,
    // and counted.
    static int TakeOffer(const QString& target, bool& shown) {
        return WithDialogs<browser::CLoginDlg>([](browser::CLoginDlg* dialog) { dialog->reject(); },
                                               [&] {
                                                   Offer()->Buttons()[0]->click();
                                                   shown = RunUntil([&] { return Shows(target); },
                                                                    60000);
                                               });
    }
    // How often the PBX was asked for its restart page.
    static int Restarts() {
        const QString heads = Heads(QStringLiteral("/anfragen"));
        const QString mark = QStringLiteral("Neustart angefordert: ");
        const qsizetype at = heads.lastIndexOf(mark);
        return at < 0 ? -1 : heads.mid(at + mark.size()).section(QLatin1Char('\n'), 0, 0).toInt();
    }

    static inline std::int64_t s_nowMs = 0;
};

class CProgramEnd : public testing::Environment {
public:
    void TearDown() override { ResumeFixture::StopProgram(); }
};
testing::Environment* const kProgramEnd = testing::AddGlobalTestEnvironment(new CProgramEnd);

class ResumeTest : public ResumeFixture, public testing::WithParamInterface<ResumeRow> {};

TEST_P(ResumeTest, RedialOffersTheLastSettledPageAndGoesThereOnTheClick) {
    const ResumeRow& row = GetParam();
    ASSERT_TRUE(Visit(QStringLiteral("/geschuetzt")));
    ASSERT_EQ(View().title().toStdString(), kGrantedTitle.toStdString());
    ASSERT_TRUE(Visit(QStringLiteral("/nebenstellen")));
    ASSERT_TRUE(Visit(kDeepPage));
    s_nowMs += 11000;
    const QString after = row.after ? QString::fromLatin1(row.after) : QString();
    if (!after.isEmpty()) {
        ASSERT_TRUE(row.post ? Post(after) : Visit(after));
        s_nowMs += row.settledMs;
    }
    Heads(kMark);
    ASSERT_TRUE(Redialled());

    // The start page, as for any call, with the page offered above it.
    ASSERT_TRUE(RunUntil([] { return Offers(kGrantedTitle); }))
        << (Offer() ? Offer()->Text().toStdString() : std::string("no offer"));
    EXPECT_EQ(Offer()->Buttons()[0]->toolTip(), kDeepPage);
    const QString before = Heads(QStringLiteral("/anfragen"));
    EXPECT_FALSE(
        before.mid(before.lastIndexOf(kMark)).contains(QStringLiteral("GET %1 ").arg(kDeepPage)))
        << before.toStdString();

    bool back = false;
    const int logins = TakeOffer(kDeepPage, back);
    EXPECT_TRUE(back) << "shows " << Target().toStdString();
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(View().title().toStdString(), kGrantedTitle.toStdString());
    EXPECT_FALSE(Offer()->isVisible());

    const QString heads = Heads(QStringLiteral("/anfragen"));
    const qsizetype mark = heads.lastIndexOf(QStringLiteral("GET ") + kMark + QLatin1Char(' '));
    ASSERT_GE(mark, 0) << heads.toStdString();
    const QString first = heads.left(mark);
    const QString second = heads.mid(mark + 1);
    EXPECT_EQ(second.count(QStringLiteral("GET %1 ").arg(kDeepPage)), 1) << second.toStdString();
    // Each row starts with nothing kept: the first call fetched them once.
    for (const char* resource : kCached) {
        EXPECT_TRUE(first.contains(QLatin1String(resource))) << resource;
        EXPECT_FALSE(second.contains(QLatin1String(resource))) << resource;
    }
    EXPECT_FALSE(second.contains(QStringLiteral("POST "))) << second.toStdString();
    if (!after.isEmpty()) {
        EXPECT_FALSE(second.contains(QLatin1Char(' ') + after + QLatin1Char(' ')))
            << second.toStdString();
    }
}

const ResumeRow kRows[] = {
    {"DeepPageThatStood", nullptr, false, 0},
    // Shown 9 s before the end: perhaps the page that restarted the PBX.
    {"PageShownJustBeforeTheEnd", "/anrufliste", false, 9000},
    // Stood long enough, but it answered a form (a page that takes any
    // method, so that the answer loads as a page of its own).
    {"PostAnswer", "/geschuetzt?seite=3", true, 11000},
};

INSTANTIATE_TEST_SUITE_P(Rows, ResumeTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<ResumeRow>& param) {
                             return std::string(param.param.name);
                         });

using ResumeOfferTest = ResumeFixture;

// A page that acts on GET settled long before the PBX cleared the call: the
// redial does not ask for it again by itself, a login does not take the
// offer away, and the click asks for it exactly once.
TEST_F(ResumeOfferTest, APageThatActsIsAskedForOnlyOnTheClick) {
    ASSERT_TRUE(Visit(kRestart));
    ASSERT_EQ(Restarts(), 1);
    s_nowMs += 11000;
    ASSERT_TRUE(Redialled());
    ASSERT_TRUE(RunUntil([] { return Offers(kRestartTitle); }));
    EXPECT_EQ(Restarts(), 1) << Heads(QStringLiteral("/anfragen")).toStdString();
    EXPECT_EQ(Offer()->Buttons()[0]->toolTip(), kRestart);

    // A picture of the offer above the start page, for a person to look at.
    app::CMainFrame& frame = *s_app->MainFrame();
    frame.resize(900, 640);
    EXPECT_TRUE(testsupport::WaitForFirstFrame(*View().page()));
    EXPECT_TRUE(RunIdleUntil([] { return testsupport::Drawn(&View(), QRect(0, 0, 300, 80)); }));
    QDir().mkpath(QStringLiteral(QUORBEL_SCREENSHOT_DIR));
    EXPECT_TRUE(frame.grab().save(QStringLiteral(QUORBEL_SCREENSHOT_DIR "/resume-offer.png")));

    // A login form sent from the start page, which the PBX answers with a
    // session cookie.
    ASSERT_TRUE(Post(QStringLiteral("/sitzung?id=7")));
    EXPECT_TRUE(Offers(kRestartTitle));
    EXPECT_EQ(Restarts(), 1);

    bool shown = false;
    TakeOffer(kRestart, shown);
    EXPECT_TRUE(shown) << "shows " << Target().toStdString();
    EXPECT_EQ(Restarts(), 2);
}

// The offer stays until the technician goes somewhere of their own.
struct AfterRedialRow {
    const char* name;
    // Runs in the start page; the page it leads to.
    const char* script;
    const char* leadsTo;
    bool offerStays;
};

TEST_F(ResumeOfferTest, OnlyTheTechniciansOwnNavigationEndsTheOffer) {
    const AfterRedialRow rows[] = {
        {"a login form sent", nullptr, "/sitzung?id=7", true},
        {"a reload of the page", "location.reload(); true", "/", true},
        {"a link clicked", "document.querySelector('nav a[href=\"/datum\"]').click(); true",
         "/datum", false},
    };
    for (const AfterRedialRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(CallUp());
        ASSERT_TRUE(StoodThenRedialled(QStringLiteral("/nebenstellen")));
        ASSERT_TRUE(RunUntil([] { return Offers(QStringLiteral("Nebenstellen – TK 2408")); }));
        const QString target = QString::fromLatin1(row.leadsTo);
        if (row.script) {
            int finished = 0;
            const auto counting = QObject::connect(View().page(), &QWebEnginePage::loadFinished,
                                                   [&finished](bool) { ++finished; });
            RunScript(QString::fromLatin1(row.script));
            ASSERT_TRUE(RunUntil([&] { return finished > 0 && Shows(target); }, 60000))
                << "shows " << Target().toStdString();
            QObject::disconnect(counting);
        } else {
            ASSERT_TRUE(Post(target));
        }
        EXPECT_EQ(Offers(QStringLiteral("Nebenstellen – TK 2408")), row.offerStays);
        ASSERT_TRUE(CallDown());
        View().ForgetProfile(kPbxNumber);
    }
}

}  // namespace
