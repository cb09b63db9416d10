// The PBX ends the call at a moment of its own choosing: while a dialog of a
// page is open, while a file comes down or a form goes up, or before a dial
// could even start. Through the program's relay and libcapi20 to the
// simulator, which clears the call on its "clear now" signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <memory>

#include "app/CallEndNotice.h"
#include "browser/BrowserSession.h"
#include "browser/LocalOnlyPage.h"
#include "browser/LoginDlg.h"
#include "browser/PopupWindow.h"
#include "sim/ProbePages.h"
#include "tests/e2e/ProgramCallFixture.h"
#include "tests/support/DialogWatch.h"
#include "tests/support/PageScript.h"

namespace {

using testsupport::RunUntil;

const QString kStartTitle = QStringLiteral("Übersicht – TK 2408");
const QString kEnded = QStringLiteral("Die Anlage hat die Verbindung beendet.");

enum class Kind { Alert, Confirm, Prompt, LeavePage, Login, Save, Upload };

struct DialogCase {
    const char* name;
    Kind kind;
    bool inPopup;
};

// Whether the widget is the dialog that the case opens.
bool IsDialogOf(Kind kind, QWidget* widget) {
    switch (kind) {
        case Kind::Alert:
        case Kind::Confirm:
        case Kind::LeavePage:
            return qobject_cast<QMessageBox*>(widget) != nullptr;
        case Kind::Prompt:
            return qobject_cast<QInputDialog*>(widget) != nullptr;
        case Kind::Login:
            return qobject_cast<browser::CLoginDlg*>(widget) != nullptr;
        case Kind::Save:
        case Kind::Upload:
            return qobject_cast<QFileDialog*>(widget) != nullptr;
    }
    return false;
}

class CallEndTest : public e2etest::ProgramCallTest {
public:
    // The engine starts once in a process: the suites of this file share one
    // program, which ends with the tests.
    static void EndProgram() { StopProgram(); }

protected:
    static void SetUpTestSuite() { StartProgram(SimArgs({}), kStartTitle); }

    // The far end clears the call now.
    static void ClearNow() { ::kill(s_sim->Pid(), SIGUSR1); }

    static bool StatusPageStands() {
        return Bridge().Report().status == isdn::STATUS_READY &&
               View().url().path() == QStringLiteral("/HttpStatus.html") && !View().IsBusy();
    }
    static QString NoticeText() {
        app::CCallEndNotice* notice = s_app->MainFrame()->CallEndNotice();
        return notice->isVisible() ? notice->Text() : QString();
    }
    static QString StatusPageText() {
        return testsupport::RunPageScript(*View().page(), QStringLiteral("document.body.innerText"))
            .toString();
    }

    // A small page of the PBX's: the call list, 200 KiB that never come from
    // the cache, would keep each row waiting some 26 s for the line.
    static browser::CPopupWindow* OpenPopup() {
        View().page()->runJavaScript(QStringLiteral("window.open('/nebenstellen', 'fenster')"));
        browser::CPopupWindow* popup = nullptr;
        RunUntil(
            [&] {
                const auto popups = View().Popups();
                popup = popups.empty() ? nullptr : popups.front();
                return popup && !popup->Page()->title().isEmpty() && !popup->Page()->isLoading();
            },
            30000);
        return popup;
    }

    // A real click into the page, which lets it open gesture-gated dialogs.
    static void ClickInto(QWebEngineView* view) {
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }

    static void Open(Kind kind, QWebEnginePage* page, QWebEngineView* view) {
        const auto script = [page](const QString& text) {
            return testsupport::RunPageScript(*page, text);
        };
        switch (kind) {
            case Kind::Alert:
                script(QStringLiteral("setTimeout(() => alert('Die Anlage startet neu.'), 0)"));
                break;
            case Kind::Confirm:
                script(QStringLiteral("setTimeout(() => confirm('Speichern?'), 0)"));
                break;
            case Kind::Prompt:
                script(QStringLiteral("setTimeout(() => prompt('Name?', 'TK'), 0)"));
                break;
            case Kind::LeavePage:
                script(
                    QStringLiteral("window.onbeforeunload = e => { e.preventDefault(); "
                                   "e.returnValue = 'x'; return 'x'; }; "
                                   "document.addEventListener('click', () => "
                                   "window.clicked = true); true"));
                ClickInto(view);
                RunUntil([&] { return script(QStringLiteral("!!window.clicked")).toBool(); });
                script(QStringLiteral("setTimeout(() => location.href = '/datum', 0)"));
                break;
            case Kind::Login:
                script(QStringLiteral("setTimeout(() => location.href = '/geschuetzt', 0)"));
                break;
            case Kind::Save:
                script(QStringLiteral("setTimeout(() => location.href = '/sicherung', 0)"));
                break;
            case Kind::Upload:
                script(QStringLiteral(
                    "const f = document.createElement('input'); f.type = 'file'; "
                    "f.style = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:99'; "
                    "document.body.appendChild(f); true"));
                ClickInto(view);
                break;
        }
    }
};

class ProgramEnd : public testing::Environment {
public:
    void TearDown() override { CallEndTest::EndProgram(); }
};
[[maybe_unused]] testing::Environment* const kProgramEnd =
    testing::AddGlobalTestEnvironment(new ProgramEnd);

class CallEndDialogTest : public CallEndTest, public testing::WithParamInterface<DialogCase> {};

// The dialog is up when the far end clears. It closes as cancelled; the
// page, the profile and the popup it returns into are there until it has
// returned, and the page and the popup go once it has; the status page and
// the notice follow, and the next call works.
// A dialog still up once the status page has come is answered as a user
// would: before, that answer went into freed objects.
TEST_P(CallEndDialogTest, ClosesAsCancelledAndTheNextCallWorks) {
    const DialogCase& row = GetParam();
    browser::CPopupWindow* opened = row.inPopup ? OpenPopup() : nullptr;
    if (row.inPopup) {
        ASSERT_NE(opened, nullptr);
    }
    QPointer<browser::CPopupWindow> popup = opened;
    QPointer<QWebEnginePage> page =
        row.inPopup ? static_cast<QWebEnginePage*>(opened->Page()) : View().page();
    QPointer<QWebEngineProfile> profile = View().Session()->Profile();
    QPointer<QWebEnginePage> mainPage = View().page();

    QPointer<QWidget> dialog;
    bool seen = false;
    bool held = true;
    bool answeredLate = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!seen) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || !IsDialogOf(row.kind, modal)) return;
            seen = true;
            dialog = modal;
            ClearNow();
        }
        QWidget* open = dialog.data();
        if (!open) return;
        held = held && page && profile && mainPage && (!row.inPopup || popup);
        if (open->isVisible() && View().page() != mainPage.data() && !answeredLate) {
            answeredLate = true;
            QMetaObject::invokeMethod(open, "accept", Qt::QueuedConnection);
        }
    });
    watch.start();
    Open(row.kind, page, row.inPopup ? opened->View() : &View());
    const auto pageGone = [&] { return page.isNull() && popup.isNull(); };
    RunUntil([&] { return seen && !dialog && StatusPageStands() && pageGone(); }, 60000);
    watch.stop();

    ASSERT_TRUE(seen) << "the dialog never came up";
    EXPECT_TRUE(dialog.isNull()) << "the dialog is still open";
    EXPECT_TRUE(held) << "page, profile or popup went while the dialog was open";
    EXPECT_FALSE(answeredLate) << "the dialog outlived the call";
    EXPECT_TRUE(pageGone()) << "the page under the dialog, or its popup, outlived it";
    EXPECT_TRUE(StatusPageStands());
    EXPECT_TRUE(NoticeText().startsWith(kEnded)) << NoticeText().toStdString();
    EXPECT_TRUE(CallUp());
}

const DialogCase kDialogCases[] = {
    {"Alert", Kind::Alert, false},
    {"Confirm", Kind::Confirm, false},
    {"Prompt", Kind::Prompt, false},
    {"LeavePage", Kind::LeavePage, false},
    {"Login", Kind::Login, false},
    {"Save", Kind::Save, false},
    {"Upload", Kind::Upload, false},
    {"PopupAlert", Kind::Alert, true},
    {"PopupConfirm", Kind::Confirm, true},
    {"PopupPrompt", Kind::Prompt, true},
    {"PopupLeavePage", Kind::LeavePage, true},
    {"PopupLogin", Kind::Login, true},
    {"PopupSave", Kind::Save, true},
    {"PopupUpload", Kind::Upload, true},
};

INSTANTIATE_TEST_SUITE_P(EveryDialog, CallEndDialogTest, testing::ValuesIn(kDialogCases),
                         [](const testing::TestParamInfo<DialogCase>& param) {
                             return std::string(param.param.name);
                         });

struct PrintCase {
    const char* name;
    // Whether the far end clears while the print dialog is open.
    bool clears;
    // Whether the PDF file can be written: its folder exists.
    bool writable;
    // The message box that follows; empty: none.
    const char* message;
};

class CallEndPrintTest : public CallEndTest, public testing::WithParamInterface<PrintCase> {};

// The program's own print dialog, answered with a PDF file as the printer.
// Once the call has ended under it, it prints nothing and says that the page
// is gone; a print that fails says so too; a print that works says nothing.
TEST_P(CallEndPrintTest, PrintsOnlyAPageStillShownAndSaysWhenItCannot) {
    const PrintCase& row = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pdf = row.writable ? folder.filePath(QStringLiteral("seite.pdf"))
                                     : folder.filePath(QStringLiteral("fehlt/seite.pdf"));
    const QPointer<QWebEnginePage> mainPage = View().page();

    QPointer<QPrintDialog> dialog;
    int dialogs = 0;
    QStringList messages;
    testsupport::CDialogWatch watch([&](QDialog* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            messages << box->text();
            box->accept();
            return;
        }
        auto* print = qobject_cast<QPrintDialog*>(shown);
        if (!print) return;
        ++dialogs;
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(pdf);
        dialog = print;
        if (row.clears) {
            ClearNow();
        } else {
            // done() takes the printer as set here; accept() would read it
            // back from the dialog's own fields.
            print->done(QDialog::Accepted);
        }
    });
    // Inside the dialog's loop only a timer sees the status page come.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QPrintDialog* const open = dialog.data();
        if (open && open->isVisible() && StatusPageStands() && View().page() != mainPage) {
            open->done(QDialog::Accepted);
        }
    });
    answer.start();
    int finished = 0;
    const auto counting =
        QObject::connect(&View(), &QWebEngineView::printFinished, [&finished] { ++finished; });
    QMetaObject::invokeMethod(
        &View(), [] { View().OnFilePrint(); }, Qt::QueuedConnection);
    const QString expected = QString::fromUtf8(row.message);
    RunUntil(
        [&] {
            if (dialogs == 0 || dialog) return false;
            if (!expected.isEmpty()) return !messages.isEmpty();
            return finished > 0;
        },
        60000);
    answer.stop();
    QObject::disconnect(counting);

    ASSERT_EQ(dialogs, 1) << "the print dialog never came up";
    EXPECT_TRUE(dialog.isNull()) << "the print dialog is still open";
    if (expected.isEmpty()) {
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char(' ')).toStdString();
        EXPECT_GT(QFileInfo(pdf).size(), 0);
    } else {
        EXPECT_EQ(messages.join(QLatin1Char(' ')).toStdString(), expected.toStdString());
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
    if (row.clears) {
        EXPECT_TRUE(StatusPageStands());
        EXPECT_EQ(finished, 0) << "the status page was printed";
        EXPECT_TRUE(NoticeText().startsWith(kEnded)) << NoticeText().toStdString();
        EXPECT_TRUE(CallUp());
    }
}

const PrintCase kPrintCases[] = {
    {"Printed", false, true, ""},
    {"TargetNotWritable", false, false, "Die Seite konnte nicht gedruckt werden."},
    {"CallEndedWhileOpen", true, true,
     "Die Seite ist nicht mehr da, die Verbindung wurde beendet. Es wird nichts gedruckt."},
};

INSTANTIATE_TEST_SUITE_P(PrintDialog, CallEndPrintTest, testing::ValuesIn(kPrintCases),
                         [](const testing::TestParamInfo<PrintCase>& param) {
                             return std::string(param.param.name);
                         });

// A download cut off by the end of the call leaves nothing where the user
// looks, and the notice names the file.
TEST_F(CallEndTest, DownloadCutOffIsNamedAndLeavesNoFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    browser::CDownload* download =
        StartDownload(QStringLiteral("/sicherung"), folder.filePath(sim::CProbePages::kBackupName));
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(RunUntil([&] { return download->Percent() > 0; }, 30000));
    ClearNow();
    ASSERT_TRUE(RunUntil(StatusPageStands, 60000));
    EXPECT_EQ(NoticeText().toStdString(),
              (kEnded + QStringLiteral("\nDie Datei „%1“ wurde nicht gespeichert.")
                            .arg(QLatin1String(sim::CProbePages::kBackupName)))
                  .toStdString());
    EXPECT_TRUE(RunUntil([&] { return Entries(folder).isEmpty(); }, 10000))
        << Entries(folder).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(CallUp());
}

// An upload cut off by the end of the call: the notice gives how far it got.
TEST_F(CallEndTest, UploadCutOffGivesTheBytesSent) {
    View().page()->runJavaScript(QStringLiteral(
        "fetch('/datum', {method: 'POST', body: 'x'.repeat(400000)}).catch(() => {})"));
    ASSERT_TRUE(RunUntil(
        [] {
            const auto upload = Bridge().Upload();
            return upload && upload->sent > 0;
        },
        30000));
    ClearNow();
    ASSERT_TRUE(RunUntil(StatusPageStands, 60000));
    EXPECT_TRUE(NoticeText().startsWith(kEnded + QStringLiteral("\nDas Hochladen brach nach ")))
        << NoticeText().toStdString();
    EXPECT_TRUE(NoticeText().endsWith(QStringLiteral(" von 400.000 Bytes ab.")))
        << NoticeText().toStdString();
    EXPECT_TRUE(CallUp());
}

// "Trennen" is the user's own end: no notice.
TEST_F(CallEndTest, OwnHangUpShowsNoNotice) {
    ASSERT_TRUE(CallDown());
    EXPECT_TRUE(NoticeText().isEmpty()) << NoticeText().toStdString();
}

struct DialFailure {
    const char* name;
    // The simulator while the dial is tried; nothing: none at all.
    std::optional<std::vector<std::string>> sim;
    // Whether the dial is refused at once (else CONNECT_CONF refuses it).
    bool refusedAtOnce;
    // A sentence of the help on the status page.
    const char* info;
};

class DialFailureTest : public CallEndTest, public testing::WithParamInterface<DialFailure> {
protected:
    void SetUp() override {
        if (!s_app) GTEST_SKIP() << "libcapi20.so.3 or the PBX simulator is missing";
    }
};

// A dial that cannot start reports it on the status page with the CAPI info
// and a sentence on what to check; once the server is back, the next works.
TEST_P(DialFailureTest, ReportsWhyAndTheNextDialWorks) {
    const DialFailure& row = GetParam();
    if (Bridge().Report().status == isdn::STATUS_CONNECTED) {
        ASSERT_TRUE(CallDown());
    }
    if (row.sim) {
        ASSERT_TRUE(RestartSim(*row.sim));
    } else {
        s_sim->Stop();
    }
    EXPECT_EQ(Bridge().StartCall("0301234", ""), !row.refusedAtOnce);
    ASSERT_TRUE(RunUntil(
        [] { return Bridge().Report().status == isdn::STATUS_READY && Bridge().Report().reason; },
        30000));
    const isdn::CallReport report = Bridge().Report();
    const QString reason = QStringLiteral("Capi: 0x%1").arg(report.reason, 4, 16, QLatin1Char('0'));
    QString text;
    EXPECT_TRUE(RunUntil(
        [&] {
            text = StatusPageStands() ? StatusPageText() : QString();
            return text.contains(reason);
        },
        30000))
        << reason.toStdString() << " not in: " << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(row.info))) << text.toStdString();
    ASSERT_TRUE(RestartSim({}));
    EXPECT_TRUE(CallUp());
}

const DialFailure kDialFailures[] = {
    {"ServerGone", std::nullopt, true, "CAPI-Server"},
    {"RegistrationRefused", std::vector<std::string>{"--refuse-register"}, true,
     "Quorbel konnte sich nicht beim CAPI-Server anmelden."},
    {"ConnectConfInfo", std::vector<std::string>{"--connect-conf-info", "2003"}, false,
     "Der CAPI-Server hat den Wahlauftrag abgelehnt."},
};

INSTANTIATE_TEST_SUITE_P(EveryFailure, DialFailureTest, testing::ValuesIn(kDialFailures),
                         [](const testing::TestParamInfo<DialFailure>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
