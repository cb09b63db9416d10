// What the program leaves behind: calls to two PBXs whose answers carry no
// cache headers at all, then the end of the program, in a home folder of its
// own. The browser must have written nothing there (nor have the save dialog
// and the upload field's chooser), and the call to the second PBX must not
// have sent anything that the first PBX set.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>

#include "tests/e2e/ProgramCallFixture.h"
#include "tests/support/FileDialogAnswer.h"

namespace {

using testsupport::RunUntil;

constexpr const char* kSecondPbxNumber = "0409999";

// Files that may exist under the home folder afterwards: the program's
// settings, and the file the user saved. Qt's own file dialog settings
// (QtProject.conf) are not among them.
const QString kSaved = QStringLiteral("gesichert.cfg");
const QStringList kAllowed = {
    QStringLiteral(".config/Brenwick/Quorbel.conf"),
    kSaved,
};

QStringList FilesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

class CallStorage : public e2etest::ProgramCallTest {
protected:
    // Not an isolated home: the per-user folders stay at their defaults under
    // HOME, as on a user's machine, so the listing sees every place written.
    static void SetUpTestSuite() {
        StartProgram({{"--port", "0", "--dial-delay", "0", "--rate", "unlimited",
                       "--no-cache-headers", "--second-pbx-number", kSecondPbxNumber},
                      QStringLiteral("Übersicht – TK 2408"),
                      {},
                      e2etest::Home::Plain});
    }
    static void TearDownTestSuite() { StopProgram(); }

    // Goes to a page of the PBX and waits until it has loaded.
    static bool Visit(const QString& path) {
        int finished = 0;
        const auto connection = QObject::connect(View().page(), &QWebEnginePage::loadFinished,
                                                 [&finished](bool) { ++finished; });
        Go(path);
        // A load of the page shown before may still finish meanwhile.
        const QString wanted = QUrl(path).path();
        const bool loaded = RunUntil(
            [&] {
                return finished > 0 && View().url().path() == wanted && !View().page()->isLoading();
            },
            60000);
        QObject::disconnect(connection);
        return loaded;
    }

    // The heads the PBX received, as its inspection page lists them.
    static QString ReceivedHeads() {
        return Visit(QStringLiteral("/anfragen")) ? PageText() : QString();
    }

    // Saves the PBX's backup as target, and picks the file `upload` in an
    // upload field, with a real click as the engine wants.
    static bool SaveAndPick(const QString& target, const QString& upload) {
        QPointer<browser::CDownload> download = StartDownload(QStringLiteral("/sicherung"), target);
        if (download.isNull()) return false;
        const bool downloaded =
            RunUntil([&] { return download.isNull() || !download->IsRunning(); }, 60000) &&
            QFile::exists(target);
        RunScript(QStringLiteral(
            "const f = document.createElement('input'); f.type = 'file'; f.id = 'datei'; "
            "f.style = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:99'; "
            "document.body.appendChild(f); true"));
        const int chosen = WithDialogs<QFileDialog>(
            [&](QFileDialog* dialog) {
                EXPECT_TRUE(testsupport::AnswerFileDialog(dialog, upload));
            },
            [] {
                QWidget* proxy = View().focusProxy() ? View().focusProxy() : &View();
                QTest::mouseClick(proxy, Qt::LeftButton, {}, proxy->rect().center());
                RunUntil(
                    [] {
                        return RunScript(
                                   QStringLiteral("document.getElementById('datei').files.length"))
                                   .toInt() == 1;
                    },
                    30000);
            });
        return downloaded && chosen == 1;
    }
};

// The head of the last request for the start page before the listing.
QString LastStartPageHead(const QString& heads) {
    const qsizetype start = heads.lastIndexOf(QStringLiteral("GET / HTTP/1.1"));
    if (start < 0) return {};
    return heads.mid(start, heads.indexOf(QStringLiteral("GET /anfragen"), start) - start);
}

TEST_F(CallStorage, CallsToTwoPbxsLeaveNothingBehindAndShareNothing) {
    // The first PBX sets a session cookie, and the browser sends it back.
    ASSERT_TRUE(Visit(QStringLiteral("/sitzung?id=4711")));
    const QString firstHeads = ReceivedHeads();
    const qsizetype listing = firstHeads.lastIndexOf(QStringLiteral("GET /anfragen"));
    ASSERT_GE(listing, 0) << firstHeads.toStdString();
    EXPECT_TRUE(firstHeads.mid(listing).contains(QStringLiteral("Cookie: sitzung=4711")))
        << firstHeads.toStdString();
    ASSERT_TRUE(CallDown());

    // The call to another PBX goes out with nothing of the first.
    ASSERT_TRUE(CallUp(kSecondPbxNumber));
    const QString secondHeads = ReceivedHeads();
    const QString startHead = LastStartPageHead(secondHeads);
    ASSERT_FALSE(startHead.isEmpty()) << secondHeads.toStdString();
    EXPECT_FALSE(startHead.contains(QStringLiteral("Cookie"))) << startHead.toStdString();
    EXPECT_FALSE(secondHeads.mid(secondHeads.lastIndexOf(QStringLiteral("GET /anfragen")))
                     .contains(QStringLiteral("Cookie")))
        << secondHeads.toStdString();

    // Both file dialogs, and nothing of them stays behind.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString upload = elsewhere.filePath(QStringLiteral("hochladen.txt"));
    {
        QFile file(upload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Nebenstelle 21\n");
    }
    EXPECT_TRUE(SaveAndPick(QDir(s_home->path()).filePath(kSaved), upload));
    ASSERT_TRUE(CallDown());
    s_app->OnAppExit();
    EndProgram();

    QStringList unexpected;
    for (const QString& file : FilesUnder(s_home->path()))
        if (!kAllowed.contains(file)) unexpected << file;
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(FilesUnder(s_home->path()).contains(kAllowed[0]));
}

}  // namespace
