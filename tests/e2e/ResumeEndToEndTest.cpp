// The PBX restarts and ends the call; one key dials it again, and the view
// goes straight back to the page the technician was on, logged in, with the
// resources the first call had cached. Through the program's relay and
// libcapi20 to the simulator with its default cache headers, which clears
// the call on its "clear now" signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <cstdint>
#include <ostream>

#include "browser/LoginDlg.h"
#include "res/Resource.h"
#include "tests/e2e/ProgramCallFixture.h"

namespace {

using testsupport::RunIdleUntil;
using testsupport::RunUntil;

const QString kStartTitle = QStringLiteral("Übersicht – TK 2408");
const QString kGrantedTitle = QStringLiteral("Geschützter Bereich – TK 2408");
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

class ResumeTest : public e2etest::ProgramCallTest, public testing::WithParamInterface<ResumeRow> {
public:
    static void SetUpTestSuite() {
        StartProgram({"--port", "0", "--dial-delay", "0", "--rate", "64000"}, kStartTitle);
    }
    static void TearDownTestSuite() { StopProgram(); }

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

    static inline std::int64_t s_nowMs = 0;
};

TEST_P(ResumeTest, RedialGoesBackToTheLastSettledPage) {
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
    ASSERT_TRUE(ClearByTheFarEnd());

    QAction* redial = RedialAction();
    ASSERT_NE(redial, nullptr);
    // The command follows the status whenever the event loop falls idle.
    ASSERT_TRUE(RunIdleUntil([&] { return redial->isEnabled(); }));
    bool back = false;
    const int logins = WithDialogs<browser::CLoginDlg>(
        [](browser::CLoginDlg* dialog) { dialog->reject(); },
        [&] {
            redial->trigger();
            back = RunUntil([] { return Status() == isdn::STATUS_CONNECTED && Shows(kDeepPage); },
                            60000);
        });
    EXPECT_TRUE(back) << "shows " << Target().toStdString();
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(View().title().toStdString(), kGrantedTitle.toStdString());

    const QString heads = Heads(QStringLiteral("/anfragen"));
    const qsizetype mark = heads.lastIndexOf(QStringLiteral("GET ") + kMark + QLatin1Char(' '));
    ASSERT_GE(mark, 0) << heads.toStdString();
    const QString first = heads.left(mark);
    const QString second = heads.mid(mark + 1);
    EXPECT_TRUE(second.contains(QStringLiteral("GET %1 ").arg(kDeepPage))) << second.toStdString();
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

}  // namespace
