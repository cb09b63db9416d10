#pragma once

// The HTTP login and the file a page hands over, as the technician meets
// them, against whichever far end stands behind the line. A far end is a
// type with:
//   static void Start();  static void Stop();   the program against it, once
//   kProtected, kGrantedTitle, kRefusedTitle      the page behind the login
//   kUser, kPassword, kRealm                      what the login wants
//   kDownload, kFileName, kSuggestedName         the page handing over a file
//   static std::string FileBytes();               the file's bytes
//   static void Picture(const char*, QWidget*);   a picture, where wanted
// A binary instantiates the suite for its far end and stops it through the
// environment below, after every suite that shares the program has run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <string>

#include "browser/Download.h"
#include "browser/LoginDlg.h"
#include "browser/ProgressStrip.h"
#include "tests/e2e/ProgramCallFixture.h"

namespace e2etest {

template <typename FarEnd>
class CFarEndEnvironment : public testing::Environment {
public:
    void TearDown() override { FarEnd::Stop(); }
};

template <typename FarEnd>
class LoginDownloadTest : public ProgramCallTest {
protected:
    static void SetUpTestSuite() { FarEnd::Start(); }

    // Goes to the page behind the login, hands the login dialogs to the
    // handler and gives their number once a load has ended on the page with
    // the title: a second refusal, and with it a second dialog, would come
    // before that load's end.
    static int VisitProtected(const std::function<void(browser::CLoginDlg*)>& handler,
                              const QString& title) {
        int finished = 0;
        const auto connection = QObject::connect(View().page(), &QWebEnginePage::loadFinished,
                                                 [&finished](bool) { ++finished; });
        bool loaded = false;
        const int dialogs = WithDialogs<browser::CLoginDlg>(handler, [&] {
            Go(QString::fromLatin1(FarEnd::kProtected));
            loaded = RunUntil([&] { return finished > 0 && PageShown(title); }, 30000);
        });
        QObject::disconnect(connection);
        EXPECT_TRUE(loaded) << "shows " << View().title().toStdString();
        return dialogs;
    }

    static void Cancel(browser::CLoginDlg* dialog) { dialog->reject(); }
    static void LogIn(browser::CLoginDlg* dialog) {
        FarEnd::Picture("login-dialog", dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("user"))
            ->setText(QString::fromLatin1(FarEnd::kUser));
        dialog->findChild<QLineEdit*>(QStringLiteral("password"))
            ->setText(QString::fromLatin1(FarEnd::kPassword));
        dialog->accept();
    }

    static const browser::CProgressStrip& Strip() { return *s_app->MainFrame()->ProgressStrip(); }
};

TYPED_TEST_SUITE_P(LoginDownloadTest);

// Cancel shows the far end's own refusal, once: no second dialog.
TYPED_TEST_P(LoginDownloadTest, CancelShowsTheRefusalAndDoesNotAskAgain) {
    QString prompt;
    const int dialogs = this->VisitProtected(
        [&](browser::CLoginDlg* dialog) {
            prompt = dialog->findChild<QLabel*>(QStringLiteral("prompt"))->text();
            this->Cancel(dialog);
        },
        TypeParam::kRefusedTitle);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(this->View().title().toStdString(), TypeParam::kRefusedTitle.toStdString());
    EXPECT_EQ(prompt, QStringLiteral("Die Anlage verlangt eine Anmeldung für den Bereich „%1“.")
                          .arg(QString::fromUtf8(TypeParam::kRealm)));
}

// The credentials typed open the page, and later pages of the call without
// asking; so they do in the next call to the same PBX, until the login is
// forgotten.
TYPED_TEST_P(LoginDownloadTest, CredentialsOpenThePageForThisPbxOnly) {
    EXPECT_EQ(this->VisitProtected(TestFixture::LogIn, TypeParam::kGrantedTitle), 1);
    EXPECT_EQ(this->View().title().toStdString(), TypeParam::kGrantedTitle.toStdString());
    this->Go(QStringLiteral("/"));
    ASSERT_TRUE(RunUntil([] { return TestFixture::PageShown(TestFixture::s_startTitle); }));
    EXPECT_EQ(this->VisitProtected(TestFixture::LogIn, TypeParam::kGrantedTitle), 0);

    ASSERT_TRUE(this->CallDown());
    ASSERT_TRUE(this->CallUp());
    EXPECT_EQ(this->VisitProtected(TestFixture::Cancel, TypeParam::kGrantedTitle), 0);

    ASSERT_TRUE(this->CallDown());
    this->View().ForgetProfile("0301234");
    ASSERT_TRUE(this->CallUp());
    EXPECT_EQ(this->VisitProtected(TestFixture::Cancel, TypeParam::kRefusedTitle), 1);
}

// The file is saved where the dialog said, whole, and only once complete;
// the dialog offers the far end's name for it in the download folder, and
// the strip shows the bytes and the time left.
TYPED_TEST_P(LoginDownloadTest, ADownloadLandsWholeWhereTheDialogSaid) {
    QTemporaryDir folder;
    const QString name = QString::fromLatin1(TypeParam::kFileName);
    const QString target = folder.filePath(name);
    QPointer<browser::CDownload> download =
        this->StartDownload(QString::fromLatin1(TypeParam::kDownload), target);
    ASSERT_FALSE(download.isNull());
    EXPECT_EQ(this->s_suggested, QDir(browser::CDownload::DefaultFolder())
                                     .filePath(QString::fromLatin1(TypeParam::kSuggestedName)));
    bool saved = false;
    QObject::connect(download, &browser::CDownload::Finished, [&saved](bool ok) { saved = ok; });
    const browser::CProgressStrip& strip = this->Strip();
    ASSERT_TRUE(RunUntil([&] { return strip.isVisible() && strip.value() > 10; }, 30000));
    TypeParam::Picture("download-in-progress", nullptr);
    EXPECT_TRUE(strip.text().contains(
        QStringLiteral(" von %1 Bytes, noch etwa ")
            .arg(QLocale(QLocale::German)
                     .toString(static_cast<qlonglong>(TypeParam::FileBytes().size())))))
        << strip.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_TRUE(RunUntil([&] { return saved; }, 60000));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().toStdString() == TypeParam::FileBytes()) << "the saved file differs";
    EXPECT_EQ(this->Entries(folder), QStringList{name});
    EXPECT_TRUE(RunUntil([&] { return !strip.isVisible(); }));
}

struct StopCase {
    const char* name;
    bool endCall;  // else the strip's button
};

// Cancelled, or cut off by the end of the call: nothing stays in the folder.
TYPED_TEST_P(LoginDownloadTest, AStoppedDownloadLeavesNothingInTheFolder) {
    for (const StopCase& c : {StopCase{"cancel", false}, StopCase{"hang-up", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(this->CallUp());
        QTemporaryDir folder;
        QPointer<browser::CDownload> download =
            this->StartDownload(QString::fromLatin1(TypeParam::kDownload),
                                folder.filePath(QString::fromLatin1(TypeParam::kFileName)));
        ASSERT_FALSE(download.isNull());
        const browser::CProgressStrip& strip = this->Strip();
        ASSERT_TRUE(RunUntil([&] { return strip.isVisible() && strip.value() > 0; }, 30000));
        ASSERT_TRUE(download->IsRunning());
        if (c.endCall) {
            ASSERT_TRUE(this->CallDown());
        } else {
            strip.CancelButton()->click();
        }
        EXPECT_TRUE(RunUntil([&] { return download.isNull() || !download->IsRunning(); }));
        EXPECT_TRUE(RunUntil([&] { return this->Entries(folder).isEmpty(); }))
            << this->Entries(folder).join(QLatin1Char(' ')).toStdString();
    }
}

// Declining the save dialog starts nothing.
TYPED_TEST_P(LoginDownloadTest, DecliningTheSaveDialogSavesNothing) {
    EXPECT_EQ(this->StartDownload(QString::fromLatin1(TypeParam::kDownload), QString()), nullptr);
    EXPECT_FALSE(this->s_suggested.isEmpty());
    EXPECT_FALSE(this->Strip().isVisible());
}

REGISTER_TYPED_TEST_SUITE_P(LoginDownloadTest, CancelShowsTheRefusalAndDoesNotAskAgain,
                            CredentialsOpenThePageForThisPbxOnly,
                            ADownloadLandsWholeWhereTheDialogSaid,
                            AStoppedDownloadLeavesNothingInTheFolder,
                            DecliningTheSaveDialogSavesNothing);

}  // namespace e2etest
