// The program's own idle hang-up, end to end, with an idle time of seconds
// instead of minutes: a call without traffic is ended with its notice; a
// download that runs for several idle times is not.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/CallEndNotice.h"
#include "sim/ProbePages.h"
#include "tests/e2e/ProgramCallFixture.h"

namespace {

using testsupport::RunUntil;

constexpr uint32_t kIdleMs = 4000;

class IdleHangUpTest : public e2etest::ProgramCallTest {
protected:
    // At 32 kbit/s the backup takes about three idle times to come down.
    static void SetUpTestSuite() {
        e2etest::ProgramSetup setup;
        setup.simArgs = {"--port", "0", "--dial-delay", "0", "--rate", "32000"};
        setup.startTitle = QStringLiteral("Übersicht – TK 2408");
        setup.idleTimeoutMs = kIdleMs;
        StartProgram(setup);
    }
    static void TearDownTestSuite() { StopProgram(); }

    static app::CCallEndNotice& Notice() { return *s_app->MainFrame()->CallEndNotice(); }
};

TEST_F(IdleHangUpTest, CallWithoutTrafficIsEndedWithItsNotice) {
    ASSERT_TRUE(RunUntil(
        [] {
            return Status() == isdn::STATUS_READY && !Bridge().RelayActive() &&
                   Notice().isVisible();
        },
        60000))
        << "status " << Status();
    EXPECT_EQ(Notice().Text().toStdString(),
              "Quorbel hat die Verbindung nach 4 Sekunden ohne Datenverkehr beendet.");
    ASSERT_EQ(Notice().Buttons().size(), 1u);
    EXPECT_EQ(Notice().Buttons().front()->text(), QStringLiteral("Erneut verbinden"));
    // It dials the call that ended.
    Notice().Buttons().front()->click();
    EXPECT_TRUE(RunUntil([] { return PageShown(s_startTitle); }, 60000));
}

TEST_F(IdleHangUpTest, DownloadLongerThanTheIdleTimeIsNotCut) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QLatin1String(sim::CProbePages::kBackupName));
    QPointer<browser::CDownload> download = StartDownload(QStringLiteral("/sicherung"), target);
    ASSERT_FALSE(download.isNull());
    ASSERT_TRUE(RunUntil([&] { return download.isNull() || !download->IsRunning(); }, 120000));
    EXPECT_EQ(QFileInfo(target).size(), static_cast<qint64>(sim::CProbePages::kBackupBytes));
    EXPECT_EQ(Status(), isdn::STATUS_CONNECTED);
    EXPECT_FALSE(Notice().isVisible()) << Notice().Text().toStdString();
}

}  // namespace
