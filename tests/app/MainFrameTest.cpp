#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/AboutDlg.h"
#include "app/CallEndNotice.h"
#include "app/DlgCallDest.h"
#include "app/MainFrame.h"
#include "isdn/CallOwner.h"
#include "platform/Profile.h"
#include "res/ProgramFacts.h"
#include "tests/app/KeyInput.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/DialogWatch.h"

namespace {

using apptest::ShellFixture;
using apptest::TypeText;
using testsupport::RunIdleUntil;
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
    {"Verbindung", "&Wahlwiederholung", "Wählt die zuletzt verbundene Rufnummer erneut.", false},
    {"Verbindung", "&Trennen", "Trennt die aktuelle Verbindung."},
    {"Verbindung", "&Anmeldung vergessen",
     "Vergisst Anmeldung, Cookies und gespeicherte Seiten der zuletzt verbundenen Rufnummer.",
     false},
    {"&Hilfe", "&Info über Quorbel...",
     "Zeigt Programm-, Versions- und Copyrightinformationen an."},
};

class MainFrameTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        m_app->m_recentNumbers = app::CRecentNumbers();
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
    QAction* redial = Item("Verbindung", "&Wahlwiederholung");
    ASSERT_NE(redial, nullptr);
    EXPECT_EQ(redial->shortcut(), QKeySequence(Qt::Key_F9));
    StartBridge();
    EXPECT_TRUE(RunIdleUntil([&] { return !redial->isEnabled(); }));  // no number yet
    m_app->m_recentNumbers.Add("0301234", "123");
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
        EXPECT_TRUE(RunIdleUntil([&] { return redial->isEnabled() == c.enabled; }));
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

// "Anmeldung vergessen" forgets what the browser kept of the newest number,
// and only while no call is under way.
TEST_F(MainFrameTest, ForgetLoginDropsTheNewestNumbersProfileOnlyWithoutACall) {
    QAction* forget = Item("Verbindung", "&Anmeldung vergessen");
    ASSERT_NE(forget, nullptr);
    StartBridge();
    EXPECT_TRUE(RunIdleUntil([&] { return !forget->isEnabled(); }));  // no number yet
    m_app->m_recentNumbers.Add("0409999", "");
    m_app->m_recentNumbers.Add("0301234", "123");
    const browser::CProfileKeeper& kept = View()->Profiles();
    const struct {
        int status;
        bool enabled;
    } cases[] = {{isdn::STATUS_ERROR, true},     {isdn::STATUS_READY, true},
                 {isdn::STATUS_DIALLING, false}, {isdn::STATUS_CONNECTED, false},
                 {isdn::STATUS_FAILED, false},   {isdn::STATUS_DISCONNECTING, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        SetStatus(c.status);
        EXPECT_TRUE(RunIdleUntil([&] { return forget->isEnabled() == c.enabled; }));
        const std::uint64_t before = kept.Ticket("0301234");
        forget->setEnabled(true);
        forget->trigger();
        EXPECT_EQ(kept.Ticket("0301234"), before + (c.enabled ? 1 : 0));
        EXPECT_EQ(kept.Ticket("0409999"), 0u);
    }
}

TEST_F(MainFrameTest, F9DialsTheNewestNumberWithoutTheDialog) {
    StartBridge();
    m_app->m_recentNumbers.Add("0401111", "7");
    m_app->m_recentNumbers.Add("0301234", "");
    ASSERT_TRUE(RunIdleUntil([&] { return Item("Verbindung", "&Wahlwiederholung")->isEnabled(); }));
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
    QTest::keyClick(View(), Qt::Key_F9);
    ASSERT_TRUE(RunUntil([&] { return m_control != nullptr; }));
    EXPECT_FALSE(dialogSeen);
    std::lock_guard guard(m_control->lock);
    EXPECT_EQ(m_control->connects, (std::vector<std::string>{"0301234|"}));
}

// The notice comes when the PBX ends a call that was up, never after our own
// "Trennen"; its "Erneut verbinden" dials as F9 does: the newest number with
// its MSN.
TEST_F(MainFrameTest, FarEndClearingOffersToConnectAgain) {
    StartBridge();
    m_app->m_recentNumbers.Add("0401111", "7");
    m_app->m_recentNumbers.Add("0301234", "123");
    app::CCallEndNotice* notice = m_frame->CallEndNotice();
    const struct {
        const char* name;
        std::vector<int> statuses;  // after the call came up
        bool notice;
    } cases[] = {
        {"far_end_clears", {isdn::STATUS_READY}, true},
        {"own_hang_up", {isdn::STATUS_DISCONNECTING, isdn::STATUS_READY}, false},
        {"far_end_clears_again", {isdn::STATUS_READY}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetStatus(isdn::STATUS_READY);
        ASSERT_TRUE(Bridge()->StartCall("0509999", "55"));
        for (const int status : {isdn::STATUS_DIALLING, isdn::STATUS_CONNECTED}) {
            Bridge()->NotifyStatus(status, 0);
        }
        EXPECT_FALSE(notice->isVisible());
        for (const int status : c.statuses) Bridge()->NotifyStatus(status, 0x3490);
        ASSERT_EQ(notice->isVisible(), c.notice);
        {
            std::lock_guard guard(m_control->lock);
            m_control->connects.clear();
        }
        if (!c.notice) continue;
        const std::vector<QPushButton*> buttons = notice->Buttons();
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons.front()->text(), QStringLiteral("Erneut verbinden"));
        buttons.front()->click();
        EXPECT_FALSE(notice->isVisible());
        std::lock_guard guard(m_control->lock);
        EXPECT_EQ(m_control->connects, (std::vector<std::string>{"0509999|55"}));
        m_control->connects.clear();
    }
}

// A call that comes up puts its number with its MSN on top of the list and
// into the profile at once; a call that never comes up does not.
TEST_F(MainFrameTest, CallThatComesUpEntersTheList) {
    StartBridge();
    m_app->m_recentNumbers.Add("0401111", "");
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
        EXPECT_EQ(m_app->m_recentNumbers.ToValue(), c.profile);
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
