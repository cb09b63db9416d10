// What the program leaves behind: two calls to a PBX whose answers carry no
// cache headers at all, then the end of the program, in a home folder of its
// own. The browser must have written nothing there (nor have the save dialog
// and the upload field's chooser), and the call to the second PBX must not
// have sent anything that the first PBX set.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/DefaultParts.h"
#include "app/MainFrame.h"
#include "app/QuorbelApp.h"
#include "app/QuorbelView.h"
#include "browser/Download.h"
#include "gateway/IsdnBridge.h"
#include "tests/support/CapiLibrary.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/PageScript.h"
#include "tests/support/SimProcess.h"

namespace {

using testsupport::RunUntil;

constexpr const char* kPbxNumber = "0301234";
constexpr const char* kSecondPbxNumber = "0409999";
const QString kStartTitle = QStringLiteral("Übersicht – TK 2408");

// Files that may exist under the home folder afterwards: the program's
// settings, and the file the user saved. Qt's own file dialog settings
// (QtProject.conf) are not among them.
const QString kSaved = QStringLiteral("gesichert.cfg");
const QStringList kAllowed = {
    QStringLiteral(".config/Brenwick/Quorbel.conf"),
    kSaved,
};

app::CQuorbelView& View() {
    return *app::CQuorbelApp::Instance()->MainFrame()->View();
}

QVariant RunScript(const QString& script) {
    return testsupport::RunPageScript(*View().page(), script);
}

bool Loaded(int boundMs = 60000) {
    return RunUntil([] { return !View().page()->isLoading(); }, boundMs);
}

// Goes to a page of the PBX and waits until it has loaded.
bool Visit(const QString& path) {
    int finished = 0;
    const auto connection = QObject::connect(View().page(), &QWebEnginePage::loadFinished,
                                             [&finished](bool) { ++finished; });
    RunScript(QStringLiteral("location.href = '%1'").arg(path));
    const bool loaded = RunUntil([&] { return finished > 0; }, 60000) && Loaded();
    QObject::disconnect(connection);
    return loaded;
}

QString PageText() {
    return RunScript(QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

// The heads the PBX received, as its inspection page lists them.
QString ReceivedHeads() {
    return Visit(QStringLiteral("/anfragen")) ? PageText() : QString();
}

// The head of the last request for the start page before the listing.
QString LastStartPageHead(const QString& heads) {
    const qsizetype start = heads.lastIndexOf(QStringLiteral("GET / HTTP/1.1"));
    if (start < 0) return {};
    return heads.mid(start, heads.indexOf(QStringLiteral("GET /anfragen"), start) - start);
}

testing::AssertionResult CallUp(app::CQuorbelApp& application, const char* number) {
    if (!application.Bridge()->StartCall(number, ""))
        return testing::AssertionFailure()
               << "call refused in status " << application.Bridge()->Report().status;
    if (!RunUntil([] { return View().title() == kStartTitle; }, 60000) || !Loaded())
        return testing::AssertionFailure()
               << "shows " << View().title().toStdString() << " in status "
               << application.Bridge()->Report().status;
    return testing::AssertionSuccess();
}

bool CallDown(app::CQuorbelApp& application) {
    application.Bridge()->EndCall();
    // The call is over once the relay is off and the status page is back.
    return RunUntil(
        [&] {
            const gateway::CIsdnBridge& bridge = *application.Bridge();
            return bridge.Report().status == 1 && !bridge.RelayActive() &&
                   View().url().path() == QStringLiteral("/HttpStatus.html") &&
                   !View().page()->isLoading();
        },
        30000);
}

// Answers the next file dialog with the path, while the action runs.
bool AnswerFileDialog(const QString& path, const std::function<void()>& action) {
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || answered) return;
        answered = testsupport::AnswerFileDialog(dialog, path);
    });
    poll.start();
    action();
    return RunUntil([&] { return answered; }, 30000);
}

// Saves the PBX's backup as target, and picks the file `upload` in an upload
// field, with a real click as the engine wants.
bool SaveAndPick(const QString& target, const QString& upload) {
    bool saved = false;
    const auto connection = QObject::connect(
        &View(), &app::CQuorbelView::DownloadStarted, [&saved](browser::CDownload* download) {
            QObject::connect(download, &browser::CDownload::Finished,
                             [&saved](bool done) { saved = done; });
        });
    const bool asked =
        AnswerFileDialog(target, [] { RunScript(QStringLiteral("location.href = '/sicherung'")); });
    const bool downloaded = asked && RunUntil([&] { return saved; }, 60000);
    QObject::disconnect(connection);
    RunScript(QStringLiteral(
        "const f = document.createElement('input'); f.type = 'file'; f.id = 'datei'; "
        "f.style = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:99'; "
        "document.body.appendChild(f); true"));
    const bool picked = AnswerFileDialog(upload, [] {
        QWidget* proxy = View().focusProxy() ? View().focusProxy() : &View();
        QTest::mouseClick(proxy, Qt::LeftButton, {}, proxy->rect().center());
    });
    const bool chosen =
        picked && RunUntil(
                      [] {
                          return RunScript(QStringLiteral("document.getElementById('datei')."
                                                          "files.length"))
                                     .toInt() == 1;
                      },
                      30000);
    return downloaded && chosen;
}

QStringList FilesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

TEST(CallStorage, CallsToTwoPbxsLeaveNothingBehindAndShareNothing) {
    if (!testsupport::CapiLibraryInstalled()) GTEST_SKIP() << "libcapi20.so.3 is missing";
    testsupport::CSimProcess sim({"--port", "0", "--dial-delay", "0", "--rate", "unlimited",
                                  "--no-cache-headers", "--second-pbx-number", kSecondPbxNumber});
    if (sim.Port() == 0) GTEST_SKIP() << "the PBX simulator could not be started";
    sim.SelectForCapi();

    // Not IsolateUser(): the per-user folders stay at their defaults under
    // HOME, as on a user's machine, so the listing sees every place written.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        unsetenv(name);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    {
        int argc = 1;
        char program[] = "quorbel";
        char* argv[] = {program, nullptr};
        gateway::BridgeParts parts = app::DefaultBridgeParts();
        parts.templatePaths = {QUORBEL_SHIPPED_TEMPLATE};
        app::CQuorbelApp application(argc, argv, std::move(parts));
        ASSERT_TRUE(application.InitInstance());
        ASSERT_TRUE(Loaded());

        // The first PBX sets a session cookie, and the browser sends it back.
        ASSERT_TRUE(CallUp(application, kPbxNumber));
        ASSERT_TRUE(Visit(QStringLiteral("/sitzung?id=4711")));
        const QString firstHeads = ReceivedHeads();
        const qsizetype listing = firstHeads.lastIndexOf(QStringLiteral("GET /anfragen"));
        ASSERT_GE(listing, 0) << firstHeads.toStdString();
        EXPECT_TRUE(firstHeads.mid(listing).contains(QStringLiteral("Cookie: sitzung=4711")))
            << firstHeads.toStdString();
        ASSERT_TRUE(CallDown(application));

        // The call to another PBX goes out with nothing of the first.
        ASSERT_TRUE(CallUp(application, kSecondPbxNumber));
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
        EXPECT_TRUE(SaveAndPick(QDir(home.path()).filePath(kSaved), upload));
        ASSERT_TRUE(CallDown(application));
        application.OnAppExit();
    }
    QStringList unexpected;
    for (const QString& file : FilesUnder(home.path()))
        if (!kAllowed.contains(file)) unexpected << file;
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(FilesUnder(home.path()).contains(kAllowed[0]));
}

}  // namespace
