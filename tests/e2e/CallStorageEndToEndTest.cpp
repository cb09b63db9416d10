// What the program leaves behind: two calls to a PBX whose answers carry no
// cache headers at all, then the end of the program, in a home folder of its
// own. The browser must have written nothing there, and the second call must
// not have sent anything that the first PBX set.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QWebEnginePage>

#include "tests/e2e/ProgramCallFixture.h"

namespace {

using testsupport::RunUntil;

// Files that may exist under the home folder afterwards: the program's
// settings, and Qt's own dialog settings once a file dialog has been used.
const QStringList kAllowed = {
    QStringLiteral(".config/Brenwick/Quorbel.conf"),
    QStringLiteral(".config/QtProject.conf"),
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
        StartProgram(
            {{"--port", "0", "--dial-delay", "0", "--rate", "unlimited", "--no-cache-headers"},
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
        const bool loaded =
            RunUntil([&] { return finished > 0 && !View().page()->isLoading(); }, 60000);
        QObject::disconnect(connection);
        return loaded;
    }

    // The heads the PBX received, as its inspection page lists them.
    static QString ReceivedHeads() {
        return Visit(QStringLiteral("/anfragen")) ? PageText() : QString();
    }
};

// The head of the last request for the start page before the listing.
QString LastStartPageHead(const QString& heads) {
    const qsizetype start = heads.lastIndexOf(QStringLiteral("GET / HTTP/1.1"));
    if (start < 0) return {};
    return heads.mid(start, heads.indexOf(QStringLiteral("GET /anfragen"), start) - start);
}

TEST_F(CallStorage, TwoCallsLeaveNothingBehindAndShareNothing) {
    // The first PBX sets a session cookie, and the browser sends it back.
    ASSERT_TRUE(Visit(QStringLiteral("/sitzung?id=4711")));
    const QString firstHeads = ReceivedHeads();
    const qsizetype listing = firstHeads.lastIndexOf(QStringLiteral("GET /anfragen"));
    ASSERT_GE(listing, 0) << firstHeads.toStdString();
    EXPECT_TRUE(firstHeads.mid(listing).contains(QStringLiteral("Cookie: sitzung=4711")))
        << firstHeads.toStdString();
    ASSERT_TRUE(CallDown());

    // The next call's first page goes out with nothing of the first.
    ASSERT_TRUE(CallUp());
    const QString secondHeads = ReceivedHeads();
    const QString startHead = LastStartPageHead(secondHeads);
    ASSERT_FALSE(startHead.isEmpty()) << secondHeads.toStdString();
    EXPECT_FALSE(startHead.contains(QStringLiteral("Cookie"))) << startHead.toStdString();
    EXPECT_FALSE(secondHeads.mid(secondHeads.lastIndexOf(QStringLiteral("GET /anfragen")))
                     .contains(QStringLiteral("Cookie")))
        << secondHeads.toStdString();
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
