#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/AboutDlg.h"
#include "app/CallEndNotice.h"
#include "app/CallLine.h"
#include "app/DlgCallDest.h"
#include "app/MainFrame.h"
#include "app/NumberBox.h"
#include "isdn/CallOwner.h"
#include "platform/Profile.h"
#include "res/ProgramFacts.h"
#include "res/Resource.h"
#include "tests/app/KeyInput.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/DialogWatch.h"

namespace {

using apptest::ShellFixture;
using apptest::TypeText;
using testsupport::RunUntil;
using testsupport::WithDialogs;

struct MenuItem {
    const char* menu;
    const char* item;
    const char* prompt;              // shown in the first pane while the item is highlighted
    bool enabledWithoutCall = true;  // in a fresh window, with no bridge and no number
};

const MenuItem kMenu[] = {
    {"&Datei", "&Beenden", "Beendet die Anwendung und fordert zum Speichern der Dokumente auf."},
    {"Ansicht", "&Aktualisieren", ""},
    {"Verbindung", "&Verbinde mit", "Stellt eine Serviceverbindung her."},
    {"Verbindung", "&Wahlwiederholung", "Wählt die zuletzt gewählte Rufnummer erneut.", false},
    {"Verbindung", "&Trennen", "Trennt die aktuelle Verbindung."},
    {"Verbindung", "&Anmeldung vergessen",
     "Vergisst Anmeldung, Cookies und gespeicherte Seiten der Rufnummer der Wahlwiederholung.",
     false},
    {"&Hilfe", "&Info über Quorbel...",
     "Zeigt Programm-, Versions- und Copyrightinformationen an."},
};

class MainFrameTest : public ShellFixture {
protected:
    // The list is empty before the window is made: the items that name a
    // number start without one.
    void SetUp() override {
        if (app::CQuorbelApp* app = app::CQuorbelApp::Instance()) {
            app->RecentNumbers() = app::CRecentNumbers();
        }
        ShellFixture::SetUp();
    }

    // Delete on a row of the dialog's open drop-down, as a person takes a
    // number out of the list.
    static void DeleteEntry(app::CDlgCallDest* dialog, int row) {
        app::CNumberBox* box = dialog->NumberBox();
        box->showPopup();
        QAbstractItemView* list = box->view();
        list->setCurrentIndex(list->model()->index(row, 0));
        apptest::PressKey(list, Qt::Key_Delete);
        box->hidePopup();
    }

    // A key bound to a window's command reaches only the active window.
    bool WindowActive() const {
        return RunUntil([&] { return m_frame->isActiveWindow(); });
    }

    QAction* Item(const char* menuTitle, const char* itemText) const {
        for (QAction* top : m_frame->menuBar()->actions()) {
            if (top->text() != QString::fromUtf8(menuTitle) || !top->menu()) continue;
            for (QAction* item : top->menu()->actions()) {
                if (item->text() == QString::fromUtf8(itemText)) return item;
            }
        }
        return nullptr;
    }
    // An item whose text names a number is found by its command.
    QAction* Command(unsigned id) const {
        for (QAction* top : m_frame->menuBar()->actions()) {
            if (!top->menu()) continue;
            for (QAction* item : top->menu()->actions()) {
                if (item->data().toUInt() == id) return item;
            }
        }
        return nullptr;
    }
    // Each call's pages have a session of their own, told apart by its serial.
    std::uint64_t m_nCall = 0;

    QMenu* Menu(const char* menuTitle) const {
        for (QAction* top : m_frame->menuBar()->actions()) {
            if (top->text() == QString::fromUtf8(menuTitle)) return top->menu();
        }
        return nullptr;
    }
};

TEST_F(MainFrameTest, MenusAndCaptionAsTheProgramShowsThem) {
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Quorbel"));
    EXPECT_FALSE(m_frame->windowIcon().isNull());
    QStringList titles;
    for (QAction* top : m_frame->menuBar()->actions()) titles << top->text();
    EXPECT_EQ(titles, (QStringList{"&Datei", "Ansicht", "Verbindung", "&Hilfe"}));
    for (const MenuItem& item : kMenu) {
        QAction* action = Item(item.menu, item.item);
        ASSERT_NE(action, nullptr) << item.item;
        EXPECT_EQ(action->isEnabled(), item.enabledWithoutCall) << item.item;
    }
}

// While an item is highlighted its prompt stands in the first pane; when
// the menu closes the pane says "Bereit" again.
TEST_F(MainFrameTest, PromptsFollowTheHighlightedItem) {
    EXPECT_EQ(m_frame->MessagePane()->text(), QStringLiteral("Bereit"));
    for (const MenuItem& item : kMenu) {
        SCOPED_TRACE(item.item);
        Item(item.menu, item.item)->hover();
        EXPECT_EQ(m_frame->MessagePane()->text(), QString::fromUtf8(item.prompt));
        QMenu* menu = Menu(item.menu);
        menu->popup(m_frame->mapToGlobal(QPoint(10, 10)));
        menu->hide();
        EXPECT_EQ(m_frame->MessagePane()->text(), QStringLiteral("Bereit"));
    }
}

// "Verbinde mit": the dialog, and on OK a call to the number with the MSN;
// cancelled, no call.
TEST_F(MainFrameTest, ConnectRunsTheDialogAndStartsTheCallOnOk) {
    StartBridge();
    m_app->m_strOwnMsn = "123";
    QAction* connect = Item("Verbindung", "&Verbinde mit");

    EXPECT_TRUE(
        WithDialogs<app::CDlgCallDest>([&] { connect->trigger(); },
                                       [](app::CDlgCallDest* dialog) { dialog->reject(); }) == 1);
    EXPECT_EQ(m_control, nullptr);  // no call was ever started
    EXPECT_EQ(m_app->m_strCallNumber, "");

    EXPECT_TRUE(WithDialogs<app::CDlgCallDest>([&] { connect->trigger(); },
                                               [](app::CDlgCallDest* dialog) {
                                                   EXPECT_EQ(dialog->OwnMsnEdit()->text(), "123");
                                                   TypeText(dialog->NumberEdit(), "0301234");
                                                   dialog->OkButton()->click();
                                               }) == 1);
    ASSERT_NE(m_control, nullptr);
    std::lock_guard guard(m_control->lock);
    EXPECT_EQ(m_control->connects, (std::vector<std::string>{"0301234|123"}));
    EXPECT_EQ(m_app->m_strCallNumber, "0301234");
}

// "Verbinde mit" without a bridge still shows the dialog and starts nothing.
TEST_F(MainFrameTest, ConnectWithoutBridgeOnlyShowsTheDialog) {
    EXPECT_TRUE(WithDialogs<app::CDlgCallDest>(
                    [&] { Item("Verbindung", "&Verbinde mit")->trigger(); },
                    [](app::CDlgCallDest* dialog) { dialog->OkButton()->click(); }) == 1);
}

TEST_F(MainFrameTest, DisconnectClearsOnlyACall) {
    QAction* disconnect = Item("Verbindung", "&Trennen");
    disconnect->trigger();  // no bridge at all: nothing, no message
    StartBridge();
    disconnect->trigger();  // a bridge, no call
    EXPECT_EQ(m_control, nullptr);
    ASSERT_TRUE(Bridge()->StartCall("0301234", ""));
    SetStatus(isdn::STATUS_READY);
    disconnect->trigger();
    EXPECT_EQ(m_control->hangups, 0);
    SetStatus(isdn::STATUS_CONNECTED);
    disconnect->trigger();
    EXPECT_EQ(m_control->hangups, 1);
}

// "Wahlwiederholung" (F9) dials the newest recent number with its MSN,
// without the dialog, and only while no call is under way.
TEST_F(MainFrameTest, RedialIsEnabledOnlyWithoutACall) {
    QAction* redial = Command(res::ID_REDIAL);
    ASSERT_NE(redial, nullptr);
    EXPECT_EQ(redial->shortcut(), QKeySequence(Qt::Key_F9));
    StartBridge();
    EXPECT_FALSE(redial->isEnabled());  // no number yet
    AddRecent("0301234", "123");
    const struct {
        int status;
        bool enabled;
    } cases[] = {{isdn::STATUS_ERROR, true},         {isdn::STATUS_READY, true},
                 {isdn::STATUS_DIALLING, false},     {isdn::STATUS_CONNECTED, false},
                 {isdn::STATUS_FAILED, false},       {isdn::STATUS_CONNECTING, false},
                 {isdn::STATUS_DISCONNECTING, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        SetStatus(c.status);
        EXPECT_EQ(redial->isEnabled(), c.enabled);
        // The command itself holds to the status, whatever calls it.
        redial->setEnabled(true);
        redial->trigger();
        const size_t dialled = m_control ? m_control->connects.size() : 0;
        EXPECT_EQ(dialled, c.enabled ? 1u : 0u);
        if (m_control && dialled == 1) {
            EXPECT_EQ(m_control->connects.front(), "0301234|123");
            m_control->connects.clear();
        }
    }
}

// The bridge's records move the panes and the call menu at once, as each is
// handled: a person who looks up sees the state, and F9 works, without
// waiting for the window to fall idle.
TEST_F(MainFrameTest, PanesAndCommandsFollowEachRecordAtOnce) {
    StartBridge();
    AddRecent("0301234", "123");
    QAction* redial = Command(res::ID_REDIAL);
    ASSERT_TRUE(m_app->CallLine().StartCall({"0509999", "55"}));
    EXPECT_EQ(redial->text(), QStringLiteral("&Wahlwiederholung 0509999"));
    const struct {
        const char* name;
        std::function<void()> record;
        const char* pane;
        bool redialEnabled;
    } steps[] = {
        {"dialling", [&] { Bridge()->NotifyStatus(isdn::STATUS_DIALLING, 0); },
         "Wähle ...  0509999", false},
        {"connected", [&] { Bridge()->NotifyStatus(isdn::STATUS_CONNECTED, 0); },
         "Verbunden  0509999", false},
        {"ended", [&] { Bridge()->NotifyCallEnd(isdn::CallEndCause::FarEnd, 0x3490); },
         "Capi: 0x3490", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.record();
        EXPECT_EQ(m_frame->IsdnPane()->text(), QString::fromUtf8(step.pane));
        EXPECT_EQ(redial->isEnabled(), step.redialEnabled);
    }
}

// "Anmeldung vergessen" acts on the number F9 would dial and names it; it
// is there only while no call is under way and that number's profile is
// kept. Another number's profile stays.
TEST_F(MainFrameTest, ForgetLoginDropsTheRedialNumbersProfileOnlyWhileOneIsKept) {
    QAction* forget = Command(res::ID_FORGET_LOGIN);
    ASSERT_NE(forget, nullptr);
    StartBridge();
    EXPECT_FALSE(forget->isEnabled());  // no number yet
    EXPECT_EQ(forget->text(), QStringLiteral("&Anmeldung vergessen"));
    AddRecent("0409999", "");
    AddRecent("0301234", "123");
    const browser::CProfileKeeper& kept = View()->Profiles();
    // The item follows the keeper as the profile comes in, not later.
    const auto keep = [&](const std::string& number) {
        View()->PurgeLocalUrlCache(number, ++m_nCall);
        View()->PurgeLocalUrlCache();
        return RunUntil([&] { return kept.Holds(number); });
    };
    ASSERT_TRUE(keep("0409999"));
    EXPECT_EQ(forget->text(), QStringLiteral("&Anmeldung vergessen für 0301234"));
    EXPECT_FALSE(forget->isEnabled()) << "enabled without a kept profile";
    ASSERT_TRUE(keep("0301234"));
    EXPECT_TRUE(forget->isEnabled());
    const struct {
        int status;
        bool enabled;
    } cases[] = {{isdn::STATUS_ERROR, true},     {isdn::STATUS_READY, true},
                 {isdn::STATUS_DIALLING, false}, {isdn::STATUS_CONNECTED, false},
                 {isdn::STATUS_FAILED, false},   {isdn::STATUS_DISCONNECTING, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(keep("0301234"));
        SetStatus(c.status);
        EXPECT_EQ(forget->isEnabled(), c.enabled);
        forget->setEnabled(true);
        forget->trigger();
        EXPECT_EQ(kept.Holds("0301234"), !c.enabled);
        EXPECT_TRUE(kept.Holds("0409999"));
    }
    // The number F9 dials follows the last dial: the item with it.
    SetStatus(isdn::STATUS_READY);
    ASSERT_TRUE(m_app->CallLine().StartCall({"0409999", ""}));
    EXPECT_EQ(forget->text(), QStringLiteral("&Anmeldung vergessen für 0409999"));
    EXPECT_TRUE(forget->isEnabled());
    forget->trigger();
    EXPECT_FALSE(kept.Holds("0409999"));
}

TEST_F(MainFrameTest, F9DialsTheNewestNumberWithoutTheDialog) {
    StartBridge();
    QAction* redial = Command(res::ID_REDIAL);
    AddRecent("0401111", "7");
    AddRecent("0301234", "");
    ASSERT_TRUE(redial->isEnabled());
    // A dialog would hold the key press in its own loop: it is closed and noted.
    bool dialogSeen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            dialog->reject();
        }
    });
    watch.start(10);
    ASSERT_TRUE(WindowActive());
    QTest::keyClick(View(), Qt::Key_F9);
    ASSERT_TRUE(RunUntil([&] { return m_control != nullptr; }));
    EXPECT_FALSE(dialogSeen);
    std::lock_guard guard(m_control->lock);
    EXPECT_EQ(m_control->connects, (std::vector<std::string>{"0301234|"}));
}

// The notice follows who ended the call, as the bridge hands it over, not
// the status pair: a clearing of our own for a fault or after the idle time
// passes through "disconnecting" and still gets its notice; the user's own
// "Trennen" gets none. "Erneut verbinden" dials the call that just ended.
TEST_F(MainFrameTest, NoticeFollowsWhoEndedTheCallAndOffersToConnectAgain) {
    using isdn::CallEndCause;
    StartBridge();
    AddRecent("0401111", "7");
    AddRecent("0301234", "123");
    app::CCallEndNotice* notice = m_frame->CallEndNotice();
    const struct {
        const char* name;
        bool ownClearing;  // reports "disconnecting" first
        CallEndCause cause;
        uint16_t reason;
        const char* sentence;  // empty: no notice
    } cases[] = {
        {"far_end_clears", false, CallEndCause::FarEnd, 0x3490,
         "Die Anlage hat die Verbindung beendet."},
        {"own_hang_up", true, CallEndCause::OwnHangup, 0x3490, ""},
        {"protocol_fault", true, CallEndCause::ProtocolFault, 0x3302,
         "Quorbel hat die Verbindung wegen eines Fehlers beendet."},
        {"link_lost", false, CallEndCause::LinkLost, 0x3301,
         "Die Verbindung zum CAPI-Server ist abgebrochen."},
        {"idle", true, CallEndCause::IdleHangup, 0x3490,
         "Quorbel hat die Verbindung nach 10 Minuten ohne Datenverkehr beendet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetStatus(isdn::STATUS_READY);
        ASSERT_TRUE(Bridge()->StartCall("0509999", "55"));
        for (const int status : {isdn::STATUS_DIALLING, isdn::STATUS_CONNECTED}) {
            Bridge()->NotifyStatus(status, 0);
        }
        EXPECT_FALSE(notice->isVisible());
        if (c.ownClearing) Bridge()->NotifyStatus(isdn::STATUS_DISCONNECTING, 0);
        Bridge()->NotifyCallEnd(c.cause, c.reason);
        const QString sentence = QString::fromUtf8(c.sentence);
        ASSERT_EQ(notice->isVisible(), !sentence.isEmpty());
        {
            std::lock_guard guard(m_control->lock);
            m_control->connects.clear();
        }
        if (sentence.isEmpty()) continue;
        EXPECT_EQ(notice->Text(), sentence);
        const std::vector<QPushButton*> buttons = notice->Buttons();
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons.front()->text(), QStringLiteral("Erneut verbinden"));
        buttons.front()->click();
        std::lock_guard guard(m_control->lock);
        EXPECT_EQ(m_control->connects, (std::vector<std::string>{"0509999|55"}));
        m_control->connects.clear();
    }
}

// Taking a number out of the dialog's drop-down drops what the browser kept
// of it; the other numbers' profiles stay.
TEST_F(MainFrameTest, DeletingARecentNumberDropsItsProfile) {
    StartBridge();
    AddRecent("0409999", "");
    AddRecent("0301234", "123");
    const browser::CProfileKeeper& kept = View()->Profiles();
    for (const std::string number : {"0409999", "0301234"}) {
        View()->PurgeLocalUrlCache(number, ++m_nCall);
        View()->PurgeLocalUrlCache();
        ASSERT_TRUE(RunUntil([&] { return kept.Holds(number); })) << number;
    }
    EXPECT_TRUE(
        WithDialogs<app::CDlgCallDest>([&] { Item("Verbindung", "&Verbinde mit")->trigger(); },
                                       [](app::CDlgCallDest* dialog) {
                                           DeleteEntry(dialog, 1);
                                           dialog->reject();
                                       }) == 1);
    EXPECT_FALSE(kept.Holds("0409999"));
    EXPECT_TRUE(kept.Holds("0301234"));
}

// Taking the newest number out of the drop-down moves F9 and "Anmeldung
// vergessen" on to the next one at once, whether or not a profile of it
// was kept.
TEST_F(MainFrameTest, DeletingTheNewestNumberMovesTheCallMenuOn) {
    StartBridge();
    AddRecent("0409999", "");
    AddRecent("0301234", "123");
    QAction* redial = Command(res::ID_REDIAL);
    QAction* forget = Command(res::ID_FORGET_LOGIN);
    ASSERT_EQ(redial->text(), QStringLiteral("&Wahlwiederholung 0301234"));
    std::string redialAfter;
    std::string forgetAfter;
    EXPECT_TRUE(
        WithDialogs<app::CDlgCallDest>([&] { Item("Verbindung", "&Verbinde mit")->trigger(); },
                                       [&](app::CDlgCallDest* dialog) {
                                           DeleteEntry(dialog, 0);
                                           redialAfter = redial->text().toStdString();
                                           forgetAfter = forget->text().toStdString();
                                           dialog->reject();
                                       }) == 1);
    EXPECT_EQ(redialAfter, "&Wahlwiederholung 0409999");
    EXPECT_EQ(forgetAfter, "&Anmeldung vergessen für 0409999");
}

struct RedialCase {
    const char* name;
    // What happened in this run before F9, the dials made as the program
    // makes them; nothing for no dial at all.
    std::function<void(app::CCallLine&, gateway::CIsdnBridge&, testsupport::FakeCallControl*&)>
        before;
    const char* dials;  // number|MSN
};

class RedialChoiceTest : public MainFrameTest, public testing::WithParamInterface<RedialCase> {};

// F9 dials what a telephone's redial dials: the last number dialled in this
// run with its MSN, come up or not; before the first dial, the newest of the
// recent numbers. The item and its status tip name it.
TEST_P(RedialChoiceTest, DialsTheLastDialOfTheRun) {
    const RedialCase& row = GetParam();
    StartBridge();
    AddRecent("0401111", "7");
    AddRecent("0301234", "123");
    row.before(m_app->CallLine(), *Bridge(), m_control);
    const std::string dials = row.dials;
    const QString number = QString::fromStdString(dials.substr(0, dials.find('|')));
    QAction* redial = Command(res::ID_REDIAL);
    ASSERT_NE(redial, nullptr);
    ASSERT_TRUE(redial->isEnabled());
    EXPECT_EQ(redial->text().toStdString(), "&Wahlwiederholung " + number.toStdString());
    EXPECT_TRUE(redial->statusTip().startsWith(QStringLiteral("Wählt %1 erneut").arg(number)))
        << redial->statusTip().toStdString();
    redial->hover();
    EXPECT_EQ(m_frame->MessagePane()->text(), redial->statusTip());
    if (m_control) {
        std::lock_guard guard(m_control->lock);
        m_control->connects.clear();
        m_control->refuseDial = false;
    }
    ASSERT_TRUE(WindowActive());
    QTest::keyClick(View(), Qt::Key_F9);
    ASSERT_TRUE(RunUntil([&] {
        if (!m_control) return false;
        std::lock_guard guard(m_control->lock);
        return !m_control->connects.empty();
    }));
    std::lock_guard guard(m_control->lock);
    EXPECT_EQ(m_control->connects, (std::vector<std::string>{dials}));
}

const RedialCase kRedialCases[] = {
    {"NoDialYet", [](app::CCallLine&, gateway::CIsdnBridge&, testsupport::FakeCallControl*&) {},
     "0301234|123"},
    {"RefusedDial",
     [](app::CCallLine& line, gateway::CIsdnBridge& bridge,
        testsupport::FakeCallControl*& control) {
         // The control is made on the first dial; the next one refuses.
         line.StartCall({"0401111", "7"});
         control->refuseDial = true;
         bridge.NotifyCallEnd(isdn::CallEndCause::FarEnd, 0x3490);
         EXPECT_FALSE(line.StartCall({"0509999", "55"}));
     },
     "0509999|55"},
    {"Busy",
     [](app::CCallLine& line, gateway::CIsdnBridge& bridge, testsupport::FakeCallControl*&) {
         line.StartCall({"0302222", "9"});
         bridge.NotifyStatus(isdn::STATUS_DIALLING, 0);
         bridge.NotifyCallEnd(isdn::CallEndCause::FarEnd, 0x3491);
     },
     "0302222|9"},
    {"DialFromTheCommandLine",
     [](app::CCallLine& line, gateway::CIsdnBridge& bridge, testsupport::FakeCallControl*&) {
         // As start-up dials a number given with -d: without an MSN.
         line.StartCall({"0601234", {}});
         bridge.NotifyStatus(isdn::STATUS_DIALLING, 0);
         bridge.NotifyCallEnd(isdn::CallEndCause::FarEnd, 0x3483);
     },
     "0601234|"},
    {"CallThatCameUp",
     [](app::CCallLine& line, gateway::CIsdnBridge& bridge, testsupport::FakeCallControl*&) {
         line.StartCall({"0701234", "1"});
         bridge.NotifyStatus(isdn::STATUS_DIALLING, 0);
         bridge.NotifyStatus(isdn::STATUS_CONNECTED, 0);
         bridge.NotifyCallEnd(isdn::CallEndCause::FarEnd, 0x3490);
     },
     "0701234|1"},
};

INSTANTIATE_TEST_SUITE_P(EveryHistory, RedialChoiceTest, testing::ValuesIn(kRedialCases),
                         [](const testing::TestParamInfo<RedialCase>& param) {
                             return std::string(param.param.name);
                         });

// A call that comes up puts its number with its MSN on top of the list and
// into the profile at once; a call that never comes up does not.
TEST_F(MainFrameTest, CallThatComesUpEntersTheList) {
    StartBridge();
    AddRecent("0401111", "");
    const struct {
        const char* name;
        const char* number;
        const char* ownMsn;  // null as for a number given with -d
        std::vector<int> statuses;
        std::string profile;
    } cases[] = {
        {"up",
         "0301234",
         "123",
         {isdn::STATUS_DIALLING, isdn::STATUS_CONNECTING, isdn::STATUS_CONNECTED},
         "0301234/123|0401111/"},
        {"failed",
         "0891234",
         "1",
         {isdn::STATUS_DIALLING, isdn::STATUS_READY},
         "0301234/123|0401111/"},
        {"dialled_from_the_command_line",
         "0401111",
         nullptr,
         {isdn::STATUS_DIALLING, isdn::STATUS_CONNECTED},
         "0401111/|0301234/123"},
        {"other_msn_replaces",
         "0301234",
         "5",
         {isdn::STATUS_DIALLING, isdn::STATUS_CONNECTED},
         "0301234/5|0401111/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetStatus(isdn::STATUS_READY);
        ASSERT_TRUE(Bridge()->StartCall(c.number, c.ownMsn));
        for (const int status : c.statuses) Bridge()->NotifyStatus(status, 0);
        EXPECT_EQ(platform::CProfile::GetProfileString("DialParms", "Recent"), c.profile);
        EXPECT_EQ(m_app->RecentNumbers().ToValue(), c.profile);
        Bridge()->NotifyStatus(isdn::STATUS_READY, 0x3490);
    }
}

TEST_F(MainFrameTest, InfoShowsTheAboutBox) {
    QString title;
    QStringList texts;
    EXPECT_TRUE(
        WithDialogs<app::CAboutDlg>([&] { Item("&Hilfe", "&Info über Quorbel...")->trigger(); },
                                    [&](app::CAboutDlg* dialog) {
                                        title = dialog->windowTitle();
                                        for (auto* label : dialog->findChildren<QLabel*>()) {
                                            texts << label->text();
                                        }
                                        dialog->findChild<QPushButton*>()->click();
                                    }) == 1);
    EXPECT_EQ(title, QStringLiteral("Info über Quorbel"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Quorbel Version ") + res::kProgramVersion));
}

TEST_F(MainFrameTest, RefreshReloadsThePage) {
    StartBridge();
    QSignalSpy requested(View(), &app::CQuorbelView::PageRequested);
    ASSERT_TRUE(RunUntil([&] { return !View()->IsBusy() && !View()->url().isEmpty(); }));
    Item("Ansicht", "&Aktualisieren")->trigger();
    ASSERT_TRUE(RunUntil([&] { return requested.count() == 1; }));
    EXPECT_TRUE(requested.at(0).at(1).toBool());
}

TEST_F(MainFrameTest, ExitSavesTheOwnMsn) {
    m_app->m_strOwnMsn = "4711";
    Item("&Datei", "&Beenden")->trigger();
    EXPECT_EQ(platform::CProfile::GetProfileString("DialParms", "OwnMSN"), "4711");
}

}  // namespace
