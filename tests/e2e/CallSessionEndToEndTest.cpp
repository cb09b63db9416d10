// Each call's pages live in a session of that call's own, whatever the
// addresses and the timing: every PBX's pages have the same address on the
// local listener. Call A ends while its page still loads, so the view's
// change to the status page waits; call B, to another PBX, comes up in that
// time. Through the program's relay and libcapi20 to the simulator, which
// answers at two numbers as two PBXs would.
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <cstdint>

#include "tests/e2e/ProgramCallFixture.h"

namespace {

using testsupport::RunUntil;

constexpr const char* kSecondPbxNumber = "0409999";
const QString kStartTitle = QStringLiteral("Übersicht – TK 2408");

class CallSession : public e2etest::ProgramCallTest {
public:
    static void SetUpTestSuite() {
        StartProgram({"--port", "0", "--dial-delay", "0", "--rate", "unlimited",
                      "--second-pbx-number", kSecondPbxNumber},
                     kStartTitle);
    }
    static void TearDownTestSuite() { StopProgram(); }

protected:
    void TearDown() override {
        if (s_app) {
            View().SetLoadHold({});
            View().SetTimings({});
        }
        ProgramCallTest::TearDown();
    }

    static bool Visit(const QString& path, const QString& title) {
        Go(path);
        return RunUntil([&] { return PageShown(title); }, 30000);
    }
    // The heads the PBX received, up to and with the listing's own request,
    // which carries whatever cookies the page has.
    static QString Heads() {
        return RunScript(QStringLiteral("const x = new XMLHttpRequest(); "
                                        "x.open('GET', '/anfragen', false); x.send(); "
                                        "x.responseText"))
            .toString();
    }
    // What came since the last start page was asked for.
    static QString SinceStartPage(const QString& heads) {
        return heads.mid(heads.lastIndexOf(QStringLiteral("GET / HTTP/1.1")));
    }
};

TEST_F(CallSession, ACallThatComesUpWhileThePageChangeWaitsGetsASessionOfItsOwn) {
    ASSERT_TRUE(Visit(QStringLiteral("/sitzung?id=1111"), QStringLiteral("Sitzung – TK 2408")));

    // A's page counts as loading until B is up: the change to the status
    // page waits, as it does for a slow page, and B's start page replaces it.
    bool held = true;
    View().SetLoadHold([&held] { return held; });
    View().SetTimings({100, 100000, 100000, 500});
    Bridge().EndCall();
    ASSERT_TRUE(RunUntil([] {
        return Status() == isdn::STATUS_READY && !Bridge().RelayActive() &&
               View().IsPageChangePending();
    }));
    ASSERT_TRUE(Bridge().StartCall(kSecondPbxNumber, ""));
    ASSERT_TRUE(RunUntil([] { return Bridge().RelayActive(); }, 60000));
    EXPECT_TRUE(View().IsPageChangePending());
    held = false;
    ASSERT_TRUE(RunUntil([] { return PageShown(kStartTitle); }, 60000));

    const QString second = SinceStartPage(Heads());
    EXPECT_FALSE(second.contains(QStringLiteral("sitzung=1111"))) << second.toStdString();
    ASSERT_TRUE(Visit(QStringLiteral("/sitzung?id=2222"), QStringLiteral("Sitzung – TK 2408")));
    ASSERT_TRUE(CallDown());

    // A's kept session comes back with A's cookie, and with nothing of B.
    ASSERT_TRUE(CallUp(kPbxNumber));
    const QString first = SinceStartPage(Heads());
    EXPECT_TRUE(first.contains(QStringLiteral("Cookie: sitzung=1111"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("sitzung=2222"))) << first.toStdString();
}

}  // namespace
