// A download that the end of the call cuts off, however its answer tells
// its own end: nothing of it stays, hidden or not, and the notice names the
// file. The simulator clears the call after the first 20000 bytes of any
// backup, as a line that drops; through the program's relay and libcapi20.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/CallEndNotice.h"
#include "browser/Download.h"
#include "sim/ProbePages.h"
#include "tests/e2e/ProgramCallFixture.h"

namespace {

using testsupport::RunUntil;

class CutDownload : public e2etest::ProgramCallTest {
public:
    static void SetUpTestSuite() {
        StartProgram({"--port", "0", "--dial-delay", "0", "--rate", "64000", "--clear-after",
                      std::string(sim::CProbePages::kBackupPath) + ":20000"},
                     QStringLiteral("Übersicht – TK 2408"));
    }
    static void TearDownTestSuite() { StopProgram(); }

protected:
    // The PBX's backup, asked for with the query, into the folder.
    static QPointer<browser::CDownload> StartBackup(const QTemporaryDir& folder,
                                                    const char* query = "") {
        return StartDownload(QLatin1String(sim::CProbePages::kBackupPath) + QLatin1String(query),
                             folder.filePath(QString::fromLatin1(sim::CProbePages::kBackupName)));
    }
    // The folder empties, hidden entries included, whenever that comes.
    static testing::AssertionResult EmptiesOut(const QTemporaryDir& folder) {
        if (RunUntil([&] { return Entries(folder).isEmpty(); })) return testing::AssertionSuccess();
        return testing::AssertionFailure() << Entries(folder).join(QLatin1Char(' ')).toStdString();
    }
};

struct CutCase {
    const char* name;
    const char* query;
};

TEST_F(CutDownload, NothingOfACutDownloadStaysAndTheNoticeNamesIt) {
    const CutCase cases[] = {
        {"with its length", ""},
        {"ended only by the close", "?art=ohne-laenge"},
        {"in chunks", "?art=stueckweise"},
    };
    const QString name = QString::fromLatin1(sim::CProbePages::kBackupName);
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CallUp());
        const QTemporaryDir& folder = *folders.emplace_back(std::make_unique<QTemporaryDir>());
        ASSERT_TRUE(folder.isValid());
        QPointer<browser::CDownload> download = StartBackup(folder, c.query);
        ASSERT_FALSE(download.isNull());
        bool saved = false;
        QObject::connect(download, &browser::CDownload::Finished,
                         [&saved](bool ok) { saved = ok; });
        const app::CCallEndNotice& notice = *s_app->MainFrame()->CallEndNotice();
        ASSERT_TRUE(
            RunUntil([&] { return Status() == isdn::STATUS_READY && notice.isVisible(); }, 60000));
        EXPECT_TRUE(notice.Text().contains(name)) << notice.Text().toStdString();
        EXPECT_TRUE(RunUntil([&] { return download.isNull() || !download->IsRunning(); }));
        EXPECT_FALSE(saved);
        EXPECT_TRUE(EmptiesOut(folder));
        ASSERT_TRUE(RunUntil([] { return !Bridge().RelayActive() && !View().IsBusy(); }));
    }
    // Whatever the engine still did after the end has been done by now.
    ASSERT_TRUE(CallUp());
    for (const auto& folder : folders) EXPECT_TRUE(Entries(*folder).isEmpty());
}

// The call ends the moment the download has been accepted, before the
// engine has written a byte: it may still make its file after that.
TEST_F(CutDownload, AHangUpRightAfterTheSaveDialogLeavesNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QPointer<browser::CDownload> download = StartBackup(folder);
    ASSERT_FALSE(download.isNull());
    ASSERT_TRUE(CallDown());
    EXPECT_TRUE(RunUntil([&] { return download.isNull() || !download->IsRunning(); }));
    EXPECT_TRUE(EmptiesOut(folder));
    ASSERT_TRUE(CallUp());
    EXPECT_TRUE(Entries(folder).isEmpty()) << Entries(folder).join(QLatin1Char(' ')).toStdString();
}

// The engine may still write for a moment after the download's end, and
// may put its file back where the program had just removed it: the private
// folder must go whenever that last write comes.
TEST_F(CutDownload, AFileWrittenAfterTheEndStillGoes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QPointer<browser::CDownload> download = StartBackup(folder);
    ASSERT_FALSE(download.isNull());
    ASSERT_TRUE(RunUntil([&] { return !Entries(folder).isEmpty(); }));
    const QString hidden = folder.filePath(Entries(folder).value(0));
    ASSERT_TRUE(hidden.contains(QStringLiteral(".quorbel-download-"))) << hidden.toStdString();
    ASSERT_TRUE(CallDown());
    ASSERT_TRUE(RunUntil([&] { return !QFileInfo::exists(hidden); }));
    // The engine's late write, as a fresh-clone run once saw it.
    ASSERT_TRUE(QDir().mkpath(hidden));
    QFile late(QDir(hidden).filePath(QString::fromLatin1(sim::CProbePages::kBackupName)));
    ASSERT_TRUE(late.open(QIODevice::WriteOnly));
    late.write("eintrag.0=0\n");
    late.close();
    EXPECT_TRUE(EmptiesOut(folder));
}

}  // namespace
