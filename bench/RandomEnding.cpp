// A hundred calls through the real program (browser view, relay, libcapi20)
// to the PBX simulator, each ended by the far end at a random moment: while a
// page loads, while a script dialog is open, while a file comes down or a
// form goes up. Seeded, so that a run can be repeated. Prints the calls made,
// crashes (a crash ends the run: bench/random-ending.sh reports it), hangs (a
// call whose end did not bring the status page back), partial files left in
// the download folder, and the program's descriptors and resident memory
// after calls 1, 10 and 100. It asserts nothing.
#include <dirent.h>
#include <signal.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "tests/e2e/ProgramCallFixture.h"
#include "tests/support/FileDialogAnswer.h"

namespace {

using testsupport::RunUntil;

const QString kStartTitle = QStringLiteral("Übersicht – TK 2408");
constexpr const char* kBackupName = "tk2408-sicherung.cfg";

enum class Moment { PageLoad, Dialog, Download, Upload, kCount };

int OpenFds() {
    int fds = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir)) fds += entry->d_name[0] != '.';
        closedir(dir);
        --fds;  // the listing's own
    }
    return fds;
}

long RssKb() {
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return 0;
}

class RandomEnding : public e2etest::ProgramCallTest {
protected:
    static void SetUpTestSuite() {
        StartProgram({"--port", "0", "--dial-delay", "0", "--rate", "64000"}, kStartTitle);
    }
    static void TearDownTestSuite() { StopProgram(); }
    void SetUp() override {
        if (!s_app) GTEST_SKIP() << "libcapi20.so.3 or the PBX simulator is missing";
    }

    static void ClearNow() { ::kill(s_sim->Pid(), SIGUSR1); }

    static bool Ended() {
        return Bridge().Report().status == isdn::STATUS_READY && !Bridge().RelayActive() &&
               View().url().path() == QStringLiteral("/HttpStatus.html") && !View().IsBusy() &&
               !QApplication::activeModalWidget();
    }

    // Starts what the far end will cut short.
    static void Begin(Moment moment) {
        switch (moment) {
            case Moment::PageLoad:
                Go(QStringLiteral("/nebenstellen"));
                break;
            case Moment::Dialog:
                View().page()->runJavaScript(
                    QStringLiteral("setTimeout(() => alert('Die Anlage startet neu.'), 0)"));
                break;
            case Moment::Download:
                Go(QStringLiteral("/sicherung"));
                break;
            case Moment::Upload:
                View().page()->runJavaScript(QStringLiteral(
                    "fetch('/datum', {method: 'POST', body: 'x'.repeat(100000)}).catch(() => {})"));
                break;
            case Moment::kCount:
                break;
        }
    }
};

TEST_F(RandomEnding, HundredCalls) {
    const unsigned seed = std::getenv("QUORBEL_BENCH_SEED")
                              ? static_cast<unsigned>(std::atoi(std::getenv("QUORBEL_BENCH_SEED")))
                              : 20261213u;
    std::mt19937 random(seed);
    const int calls =
        std::getenv("QUORBEL_BENCH_CALLS") ? std::atoi(std::getenv("QUORBEL_BENCH_CALLS")) : 100;
    const std::set<int> reportAfter = {1, 10, 100};
    QTemporaryDir folder;
    int made = 0, hangs = 0, partial = 0;
    std::printf("seed %u\n", seed);
    for (int call = 1; call <= calls; ++call) {
        if (!CallUp()) {
            ++hangs;
            std::printf("call %d: did not come up (status %d)\n", call, Bridge().Report().status);
            CallDown();
            continue;
        }
        ++made;
        const auto moment = static_cast<Moment>(random() % static_cast<unsigned>(Moment::kCount));
        const int delayMs = static_cast<int>(random() % 3000);
        const QString target = folder.filePath(QStringLiteral("%1-%2").arg(call).arg(kBackupName));
        // Save dialogs are answered; other dialogs stay open for the end of the call.
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                if (dialog->isVisible()) testsupport::AnswerFileDialog(dialog, target);
        });
        answer.start();
        QTimer::singleShot(delayMs, [] { ClearNow(); });
        Begin(moment);
        const bool ended = RunUntil(Ended, 60000);
        answer.stop();
        if (!ended) {
            ++hangs;
            std::printf("call %d: hang (moment %d, %d ms)\n", call, static_cast<int>(moment),
                        delayMs);
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            CallDown();
        }
        // A download that finished before the end is whole; anything else is partial.
        for (const QString& name : Entries(folder)) {
            const QFileInfo file(QDir(folder.path()).filePath(name));
            if (!file.isFile() || file.size() != 48 * 1024) ++partial;
            if (file.isDir()) {
                QDir(file.filePath()).removeRecursively();
            } else {
                QFile::remove(file.filePath());
            }
        }
        if (reportAfter.count(call)) {
            std::printf("after call %d: fds %d, rss %ld KiB\n", call, OpenFds(), RssKb());
        }
        std::fflush(stdout);
    }
    std::printf("calls %d, crashes 0, hangs %d, partial files %d\n", made, hangs, partial);
}

}  // namespace
