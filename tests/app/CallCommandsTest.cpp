// The call menu's commands built alone, each on a fake call line and list.
// Each follows a change as soon as it is noted, without the event loop.
#include <gtest/gtest.h>

#include <QAction>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/CallLine.h"
#include "app/DlgCallDest.h"
#include "app/ForgetLoginCommand.h"
#include "app/NumberBox.h"
#include "app/RecentNumbers.h"
#include "app/RedialCommand.h"
#include "isdn/CallOwner.h"

namespace {

class FakeCallLine : public app::CCallLine {
public:
    std::optional<int> Status() const override { return status; }
    std::optional<app::DialTarget> Dialled() const override { return dialled; }
    bool StartCall(const app::DialTarget& target) override {
        started.push_back(target);
        return true;
    }
    const app::CRecentNumbers& Recent() const override { return recent; }

    std::optional<int> status = isdn::STATUS_READY;
    std::optional<app::DialTarget> dialled;
    app::CRecentNumbers recent;
    std::vector<app::DialTarget> started;
};

struct StatusCase {
    std::optional<int> status;  // nothing: no bridge
    bool free;
};

const StatusCase kStatuses[] = {
    {std::nullopt, false},
    {isdn::STATUS_ERROR, true},
    {isdn::STATUS_READY, true},
    {isdn::STATUS_DIALLING, false},
    {isdn::STATUS_CONNECTED, false},
    {isdn::STATUS_FAILED, false},
    {isdn::STATUS_CONNECTING, false},
    {isdn::STATUS_DISCONNECTING, false},
};

std::string Trace(const StatusCase& c) {
    return c.status ? "status " + std::to_string(*c.status) : std::string("no bridge");
}

class CallCommandsTest : public testing::Test {
protected:
    void SetUp() override {
        m_line.recent.Add("0401111", "7");
        m_line.recent.Add("0301234", "123");
    }

    FakeCallLine m_line;
    QAction m_action{nullptr};
};

// Before the first dial F9 takes the newest recent number; after it, the
// number dialled, whatever the list holds. Each only while the line is free.
TEST_F(CallCommandsTest, RedialFollowsTheCallStateAndDialsItsTarget) {
    const struct {
        std::optional<app::DialTarget> dialled;
        app::DialTarget expected;
    } targets[] = {{std::nullopt, {"0301234", "123"}},
                   {app::DialTarget{"0895555", ""}, {"0895555", ""}}};
    new app::CRedialCommand(&m_action, m_line);
    for (const auto& t : targets) {
        m_line.dialled = t.dialled;
        for (const StatusCase& c : kStatuses) {
            SCOPED_TRACE(Trace(c) + ", dials " + t.expected.number);
            m_line.status = c.status;
            // Left the other way, so that only the command can set them right.
            m_action.setEnabled(!c.free);
            m_action.setText(QString());
            m_line.NoteStatusChange();
            EXPECT_EQ(m_action.isEnabled(), c.free);
            EXPECT_EQ(m_action.text().toStdString(), "&Wahlwiederholung " + t.expected.number);
            // The command holds to the state, whatever triggers it.
            m_action.setEnabled(true);
            m_action.trigger();
            const std::vector<app::DialTarget> expected =
                c.free ? std::vector<app::DialTarget>{t.expected} : std::vector<app::DialTarget>{};
            EXPECT_EQ(m_line.started, expected);
            m_line.started.clear();
        }
    }
}

TEST_F(CallCommandsTest, RedialWithoutANumberStaysDisabled) {
    m_line.recent = app::CRecentNumbers();
    new app::CRedialCommand(&m_action, m_line);
    EXPECT_FALSE(m_action.isEnabled());
    EXPECT_EQ(m_action.text().toStdString(), "&Wahlwiederholung");
    m_action.setEnabled(true);
    m_action.trigger();
    EXPECT_TRUE(m_line.started.empty());
}

// Both items follow the list as it changes: the first number taken in, a
// newer one, the newest taken out, the last one gone.
TEST_F(CallCommandsTest, CommandsFollowTheRecentNumbers) {
    m_line.recent = app::CRecentNumbers();
    QAction forget{nullptr};
    new app::CRedialCommand(&m_action, m_line);
    new app::CForgetLoginCommand(
        &forget, m_line, {[](const std::string&) { return true; }, [](const std::string&) {}});
    const struct {
        const char* name;
        std::function<void(app::CRecentNumbers&)> change;
        std::string number;  // the one both name; empty for none
    } steps[] = {
        {"first", [](app::CRecentNumbers& list) { list.Add("0401111", "7"); }, "0401111"},
        {"newer", [](app::CRecentNumbers& list) { list.Add("0301234", ""); }, "0301234"},
        {"newest_out", [](app::CRecentNumbers& list) { list.Remove("0301234"); }, "0401111"},
        {"last_out", [](app::CRecentNumbers& list) { list.Remove("0401111"); }, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(m_line.recent);
        m_line.NoteRecentChange();
        const bool named = !step.number.empty();
        EXPECT_EQ(m_action.text().toStdString(),
                  named ? "&Wahlwiederholung " + step.number : "&Wahlwiederholung");
        EXPECT_EQ(forget.text().toStdString(),
                  named ? "&Anmeldung vergessen für " + step.number : "&Anmeldung vergessen");
        EXPECT_EQ(m_action.isEnabled(), named);
        EXPECT_EQ(forget.isEnabled(), named);
    }
}

// Forgets the login of the number F9 would dial, only while the line is free
// and the browser keeps something of that number.
TEST_F(CallCommandsTest, ForgetLoginFollowsTheCallStateAndForgetsTheRedialNumber) {
    std::set<std::string> kept = {"0301234", "0895555"};
    std::vector<std::string> forgotten;
    const app::KeptLogins logins{
        [&kept](const std::string& number) { return kept.count(number) > 0; },
        [&](const std::string& number) {
            forgotten.push_back(number);
            kept.erase(number);
        }};
    new app::CForgetLoginCommand(&m_action, m_line, logins);
    const struct {
        std::optional<app::DialTarget> dialled;
        std::string number;
    } targets[] = {{std::nullopt, "0301234"}, {app::DialTarget{"0895555", ""}, "0895555"}};
    for (const auto& t : targets) {
        m_line.dialled = t.dialled;
        for (const StatusCase& c : kStatuses) {
            SCOPED_TRACE(Trace(c) + ", forgets " + t.number);
            m_line.status = c.status;
            // Left the other way, so that only the command can set them right.
            m_action.setEnabled(!c.free);
            m_action.setText(QString());
            kept.insert(t.number);
            m_line.NoteStatusChange();
            EXPECT_EQ(m_action.isEnabled(), c.free);
            EXPECT_EQ(m_action.text().toStdString(), "&Anmeldung vergessen für " + t.number);
            m_action.setEnabled(true);
            m_action.trigger();
            const std::vector<std::string> expected =
                c.free ? std::vector<std::string>{t.number} : std::vector<std::string>{};
            EXPECT_EQ(forgotten, expected);
            forgotten.clear();
            // Nothing kept any more: nothing to forget.
            if (c.free) {
                EXPECT_FALSE(m_action.isEnabled());
            }
        }
    }
    // A number of which nothing is kept.
    m_line.status = isdn::STATUS_READY;
    m_line.dialled = app::DialTarget{"0123", ""};
    m_line.NoteStatusChange();
    EXPECT_FALSE(m_action.isEnabled());
    m_action.setEnabled(true);
    m_action.trigger();
    EXPECT_TRUE(forgotten.empty());
}

// The dialog's drop-down shows the list it was handed.
TEST_F(CallCommandsTest, DialogListsTheListHandedIn) {
    app::CRecentNumbers list;
    list.Add("0401111", "7");
    list.Add("0301234", "123");
    app::CDlgCallDest dialog(&list, nullptr);
    app::CNumberBox* box = dialog.NumberBox();
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemData(0, Qt::EditRole).toString(), QStringLiteral("0301234"));
    EXPECT_EQ(box->itemData(1, Qt::EditRole).toString(), QStringLiteral("0401111"));
}

}  // namespace
