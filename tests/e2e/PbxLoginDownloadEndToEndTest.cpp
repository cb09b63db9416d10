// The PBX's pages behind an HTTP login, and a file that a page hands over,
// through the program's relay and libcapi20 to the simulator on a 64 kbit/s
// line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "browser/Download.h"
#include "browser/LoginDlg.h"
#include "browser/ProgressStrip.h"
#include "sim/PbxSite.h"
#include "tests/e2e/ProgramCallFixture.h"

namespace {

using testsupport::RunUntil;

const QString kStartTitle = QStringLiteral("Übersicht – TK 2408");
const QString kRefusedTitle = QStringLiteral("Anmeldung erforderlich – TK 2408");
const QString kGrantedTitle = QStringLiteral("Geschützter Bereich – TK 2408");

class PbxPagesTest : public e2etest::ProgramCallTest {
protected:
    static void SetUpTestSuite() {
        StartProgram({"--port", "0", "--dial-delay", "0", "--rate", "64000"}, kStartTitle);
    }
    static void TearDownTestSuite() { StopProgram(); }

    // Goes to the login page and waits until the page shown has the title.
    static int VisitLoginPage(const std::function<void(browser::CLoginDlg*)>& handler,
                              const QString& title) {
        return WithDialogs<browser::CLoginDlg>(handler, [&] {
            Go(QStringLiteral("/geschuetzt"));
            RunUntil([&] { return PageShown(title); }, 30000);
        });
    }

    // Asks for the PBX's backup and saves it as target.
    static browser::CDownload* StartBackup(const QString& target) {
        return StartDownload(QStringLiteral("/sicherung"), target);
    }
};

void Cancel(browser::CLoginDlg* dialog) {
    dialog->reject();
}

void LogIn(browser::CLoginDlg* dialog) {
    dialog->findChild<QLineEdit*>(QStringLiteral("user"))->setText(QStringLiteral("admin"));
    dialog->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("geheim"));
    dialog->accept();
}

// Cancel shows the PBX's own refusal, once: no second dialog.
TEST_F(PbxPagesTest, CancelShowsThePbxsAnswerAndDoesNotAskAgain) {
    QString prompt;
    const int dialogs = VisitLoginPage(
        [&](browser::CLoginDlg* dialog) {
            prompt = dialog->findChild<QLabel*>(QStringLiteral("prompt"))->text();
            Cancel(dialog);
        },
        kRefusedTitle);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(View().title().toStdString(), kRefusedTitle.toStdString());
    EXPECT_EQ(prompt, QStringLiteral("Die Anlage verlangt eine Anmeldung für den Bereich „TK 2408 "
                                     "Fernwartung“."));
}

// The credentials typed open the page, and later pages of the call without
// asking; so they do in the next call to the same PBX, until the login is
// forgotten.
TEST_F(PbxPagesTest, CredentialsOpenThePageForThisPbxOnly) {
    EXPECT_EQ(VisitLoginPage(LogIn, kGrantedTitle), 1);
    EXPECT_EQ(View().title().toStdString(), kGrantedTitle.toStdString());
    View().page()->runJavaScript(QStringLiteral("location.href = '/'"));
    ASSERT_TRUE(RunUntil([] { return View().title() == kStartTitle && !View().IsBusy(); }));
    EXPECT_EQ(VisitLoginPage(LogIn, kGrantedTitle), 0);

    ASSERT_TRUE(CallDown());
    ASSERT_TRUE(CallUp());
    EXPECT_EQ(VisitLoginPage(Cancel, kGrantedTitle), 0);

    ASSERT_TRUE(CallDown());
    View().ForgetProfile("0301234");
    ASSERT_TRUE(CallUp());
    EXPECT_EQ(VisitLoginPage(Cancel, kRefusedTitle), 1);
}

// The backup is saved where the dialog said, whole, and only once complete;
// the dialog offers the PBX's name for it in the download folder, and the
// strip shows the bytes and the time left.
TEST_F(PbxPagesTest, ADownloadLandsWholeWhereTheDialogSaid) {
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("sicherung.cfg"));
    QPointer<browser::CDownload> download = StartBackup(target);
    ASSERT_FALSE(download.isNull());
    EXPECT_EQ(
        s_suggested,
        QDir(browser::CDownload::DefaultFolder()).filePath(QStringLiteral("tk2408-sicherung.cfg")));
    bool saved = false;
    QObject::connect(download, &browser::CDownload::Finished, [&saved](bool ok) { saved = ok; });
    const browser::CProgressStrip& strip = *s_app->MainFrame()->ProgressStrip();
    ASSERT_TRUE(RunUntil([&] { return strip.isVisible() && strip.value() > 0; }, 30000));
    EXPECT_TRUE(strip.text().contains(QStringLiteral(" von 49.152 Bytes, noch etwa ")))
        << strip.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_TRUE(RunUntil([&] { return saved; }, 60000));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), sim::CPbxSite::Backup());
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("sicherung.cfg")});
    EXPECT_TRUE(RunUntil([&] { return !strip.isVisible(); }));
}

struct StopCase {
    const char* name;
    bool endCall;  // else the strip's button
};

// Cancelled, or cut off by the end of the call: nothing stays in the folder.
TEST_F(PbxPagesTest, AStoppedDownloadLeavesNothingInTheFolder) {
    for (const StopCase& c : {StopCase{"cancel", false}, StopCase{"hang-up", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CallUp());
        QTemporaryDir folder;
        QPointer<browser::CDownload> download =
            StartBackup(folder.filePath(QStringLiteral("sicherung.cfg")));
        ASSERT_FALSE(download.isNull());
        const browser::CProgressStrip& strip = *s_app->MainFrame()->ProgressStrip();
        ASSERT_TRUE(RunUntil([&] { return strip.isVisible() && strip.value() > 0; }, 30000));
        ASSERT_TRUE(download->IsRunning());
        if (c.endCall) {
            ASSERT_TRUE(CallDown());
        } else {
            strip.CancelButton()->click();
        }
        EXPECT_TRUE(RunUntil([&] { return download.isNull() || !download->IsRunning(); }));
        EXPECT_TRUE(RunUntil([&] { return Entries(folder).isEmpty(); }))
            << Entries(folder).join(QLatin1Char(' ')).toStdString();
    }
}

// Declining the save dialog starts nothing.
TEST_F(PbxPagesTest, DecliningTheSaveDialogSavesNothing) {
    EXPECT_EQ(StartBackup(QString()), nullptr);
    EXPECT_FALSE(s_suggested.isEmpty());
    EXPECT_FALSE(s_app->MainFrame()->ProgressStrip()->isVisible());
}

}  // namespace
