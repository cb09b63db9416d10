// The technician's main path on each remote driver of libcapi20, whose
// servers frame the CAPI messages differently: dial, the PBX's start page, a
// download, and the far end clearing the call. Only this path runs twice;
// the other suites run on the default driver.
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <csignal>
#include <string>

#include "browser/Download.h"
#include "sim/ProbePages.h"
#include "tests/e2e/ProgramCallFixture.h"

namespace {

using testsupport::RunUntil;

class DriverMainPath : public e2etest::ProgramCallTest,
                       public testing::WithParamInterface<const char*> {
protected:
    // Each case runs in a process of its own: the program starts once, on
    // this case's driver.
    void SetUp() override {
        StartProgram(
            {"--port", "0", "--dial-delay", "0", "--rate", "unlimited", "--proto", GetParam()},
            QStringLiteral("Übersicht – TK 2408"));
        ProgramCallTest::SetUp();
    }
    static void TearDownTestSuite() { StopProgram(); }
};

TEST_P(DriverMainPath, DialStartPageDownloadAndTheFarEndClearing) {
    // The call is up and shows the start page.
    EXPECT_EQ(Status(), isdn::STATUS_CONNECTED);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(sim::CProbePages::kBackupName);
    QPointer<browser::CDownload> download =
        StartDownload(QString::fromLatin1(sim::CProbePages::kBackupPath), target);
    ASSERT_FALSE(download.isNull());
    ASSERT_TRUE(RunUntil([&] { return download.isNull() || !download->IsRunning(); }, 60000));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), sim::CProbePages::Backup());

    ::kill(s_sim->Pid(), SIGUSR1);
    ASSERT_TRUE(RunUntil(
        [] {
            return Status() == isdn::STATUS_READY && !Bridge().RelayActive() &&
                   View().url().path() == QStringLiteral("/HttpStatus.html");
        },
        60000));
    EXPECT_EQ(Bridge().Report().reason, 0x3490);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverMainPath, testing::Values("rcapi", "fritzbox"),
                         [](const auto& param) { return std::string(param.param); });

}  // namespace
