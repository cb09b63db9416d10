/*
 * Drives the dial-target dialog through its widgets as a user would, against the application's
 * shared values and recent-number list. SetUp resets the called number, the own MSN and the recent
 * list on the single app instance. Each test, and each table case that calls SetUp again, so
 * starts from "0401111" and "999" with no recent numbers. The tests cover the texts, values
 * reaching the application only on OK, the 24-character limits, the tab order, and choosing and
 * deleting drop-down entries. Message boxes raised by a click are handled through WithDialogs, so
 * no modal box blocks the test.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/DlgCallDest.h"
#include "app/NumberBox.h"
#include "app/QuorbelApp.h"
#include "platform/Profile.h"
#include "tests/app/KeyInput.h"
#include "tests/support/DialogWatch.h"

namespace {

using apptest::PressKey;
using apptest::TypeText;
using testsupport::WithDialogs;

class DlgCallDestTest : public testing::Test {
protected:
    void SetUp() override {
        // The app is one instance for the whole process, so values written by an earlier test stay
        // unless they are reset here.
        m_app = app::CQuorbelApp::Instance();
        ASSERT_NE(m_app, nullptr);
        m_app->m_strCallNumber = "0401111";
        m_app->m_strOwnMsn = "999";
        m_app->RecentNumbers() = app::CRecentNumbers();
    }

    // The list as the drop-down shows it, top to bottom.
    static QStringList Shown(const app::CNumberBox* box) {
        QStringList rows;
        // DisplayRole is read, not EditRole, because a shown row may carry the MSN after the
        // number, as in "0301234   (MSN 123)".
        for (int row = 0; row < box->count(); ++row)
            rows << box->itemData(row, Qt::DisplayRole).toString();
        return rows;
    }

    // Replaces a field's text by typing, as the technician would.
    static void Retype(QLineEdit* edit, const QString& text) {
        // Clearing first makes the typed text replace the old value instead of being appended to
        // it.
        edit->clear();
        TypeText(edit, text);
    }

    app::CQuorbelApp* m_app = nullptr;
};

TEST_F(DlgCallDestTest, OpensWithTheApplicationsValuesAndTexts) {
    app::CDlgCallDest dialog(&m_app->RecentNumbers(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Verbinde mit ..."));
    EXPECT_EQ(dialog.NumberEdit()->text(), QStringLiteral("0401111"));
    EXPECT_EQ(dialog.OwnMsnEdit()->text(), QStringLiteral("999"));
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Verbinde mit Rufnummer:")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Eigene Rufnummer:")));
}

enum class Finish { Ok, Enter, Cancel, Escape };

struct ExchangeCase {
    const char* name;
    QString typedNumber;
    QString typedMsn;
    Finish finish;
    int expectedResult;
    std::string expectedNumber;  // the application's afterwards
    std::string expectedMsn;
};

// 25 digits, one more than the 24-character limit, to show where typing stops.
const QString k25Digits = QStringLiteral("1234567890123456789012345");

// Accepted cases expect exactly what was typed: no trimming and no character filtering. The
// 25-digit number keeps only its first 24 digits, because the last keystroke is refused. Cancel
// and Escape expect the values from SetUp to stay.
const ExchangeCase kExchangeCases[] = {
    {"ok_copies_both", "0301234", "123", Finish::Ok, QDialog::Accepted, "0301234", "123"},
    {"enter_is_ok", "0301234", "123", Finish::Enter, QDialog::Accepted, "0301234", "123"},
    {"number_stops_at_24_while_typing", k25Digits, "1", Finish::Ok, QDialog::Accepted,
     "123456789012345678901234", "1"},
    {"msn_of_24_accepted", "1", "123456789012345678901234", Finish::Ok, QDialog::Accepted, "1",
     "123456789012345678901234"},
    {"letters_and_umlauts_as_typed", QStringLiteral("Zentrale Süd"), QStringLiteral("Müller"),
     Finish::Ok, QDialog::Accepted, "Zentrale Süd", "Müller"},
    {"empty_fields_accepted", "", "", Finish::Ok, QDialog::Accepted, "", ""},
    {"spaces_not_trimmed", " 030 ", " 1 ", Finish::Ok, QDialog::Accepted, " 030 ", " 1 "},
    {"cancel_changes_nothing", "0301234", "123", Finish::Cancel, QDialog::Rejected, "0401111",
     "999"},
    {"escape_changes_nothing", "0301234", "123", Finish::Escape, QDialog::Rejected, "0401111",
     "999"},
};

TEST_F(DlgCallDestTest, ValuesReachTheApplicationOnlyOnOk) {
    for (const ExchangeCase& c : kExchangeCases) {
        SCOPED_TRACE(c.name);
        // Called again for each case, because the fixture's own SetUp runs only once for the whole
        // loop.
        SetUp();
        app::CDlgCallDest dialog(&m_app->RecentNumbers(), nullptr);
        dialog.show();
        Retype(dialog.NumberEdit(), c.typedNumber);
        Retype(dialog.OwnMsnEdit(), c.typedMsn);
        switch (c.finish) {
            case Finish::Ok:
                dialog.OkButton()->click();
                break;
            case Finish::Enter:
                // Return in the MSN field, not on the button, shows that the default OK button
                // accepts from another field.
                PressKey(dialog.OwnMsnEdit(), Qt::Key_Return);
                break;
            case Finish::Cancel:
                dialog.CancelButton()->click();
                break;
            case Finish::Escape:
                PressKey(dialog.NumberEdit(), Qt::Key_Escape);
                break;
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.expectedResult);
        EXPECT_EQ(m_app->m_strCallNumber, c.expectedNumber);
        EXPECT_EQ(m_app->m_strOwnMsn, c.expectedMsn);
        // The dialog's own copies are checked only after acceptance; after a rejection the test
        // expects nothing of them.
        if (c.expectedResult == QDialog::Accepted) {
            EXPECT_EQ(dialog.m_strNumber, c.expectedNumber);
            EXPECT_EQ(dialog.m_strOwnMsn, c.expectedMsn);
        }
    }
}

TEST_F(DlgCallDestTest, PastedNumberIsCutAt24) {
    app::CDlgCallDest dialog(&m_app->RecentNumbers(), nullptr);
    dialog.NumberEdit()->clear();
    // insert bypasses typing, so this shows maxLength also cuts pasted text: 50 digits become
    // kMaxChars.
    dialog.NumberEdit()->insert(k25Digits + k25Digits);
    EXPECT_EQ(dialog.NumberEdit()->text().size(), app::CDlgCallDest::kMaxChars);
}

// The own MSN is not limited while typing; OK refuses a long one with the
// message, keeps the dialog open and selects the field for correction.
TEST_F(DlgCallDestTest, LongOwnMsnIsRefusedOnOkAndSelected) {
    app::CDlgCallDest dialog(&m_app->RecentNumbers(), nullptr);
    dialog.show();
    const QString thirty = QStringLiteral("123456789012345678901234567890");
    Retype(dialog.OwnMsnEdit(), thirty);
    ASSERT_EQ(dialog.OwnMsnEdit()->text(), thirty);

    QString message;
    // WithDialogs runs the click while watching for a QMessageBox. It records the box's text,
    // accepts it, and returns how many boxes appeared, here expected to be one.
    const int shown = WithDialogs<QMessageBox>([&] { dialog.OkButton()->click(); },
                                               [&](QMessageBox* box) {
                                                   message = box->text();
                                                   box->accept();
                                               });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(message, QStringLiteral("Enter no more than 24 characters."));
    // After the refusal the dialog stays open, with focus and a full selection on the MSN field.
    // Neither application value changes, not even the valid number.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.OwnMsnEdit());
    EXPECT_EQ(dialog.OwnMsnEdit()->selectedText(), thirty);
    EXPECT_EQ(m_app->m_strOwnMsn, "999");
    EXPECT_EQ(m_app->m_strCallNumber, "0401111");

    // Shortened to 24 characters, OK closes the dialog.
    Retype(dialog.OwnMsnEdit(), thirty.left(24));
    dialog.OkButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_app->m_strOwnMsn, thirty.left(24).toStdString());
}

// Tab leads from the called number to OK, Abbrechen, the own MSN and round
// again; Shift+Tab goes the same way back.
TEST_F(DlgCallDestTest, TabOrderFollowsTheTemplate) {
    app::CDlgCallDest dialog(&m_app->RecentNumbers(), nullptr);
    dialog.show();
    // NumberBox is listed at both ends, so the forward loop checks the wrap-around and the
    // backward loop starts from it.
    const std::vector<QWidget*> order = {dialog.NumberBox(), dialog.OkButton(),
                                         dialog.CancelButton(), dialog.OwnMsnEdit(),
                                         dialog.NumberBox()};
    ASSERT_EQ(dialog.focusWidget(), order.front());
    for (size_t i = 1; i < order.size(); ++i) {
        PressKey(dialog.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(dialog.focusWidget(), order[i]) << "after Tab " << i;
    }
    // Walks the same list from its end, so each Shift+Tab must land on the entry before the
    // current one.
    for (size_t i = order.size() - 1; i > 0; --i) {
        PressKey(dialog.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(dialog.focusWidget(), order[i - 1]) << "after Shift+Tab " << i;
    }
}

// The drop-down holds the recent numbers, newest first, each with its MSN;
// the field itself opens with the number of this run's last OK, empty at first.
TEST_F(DlgCallDestTest, DropDownListsTheRecentNumbersAndTheFieldOpensEmpty) {
    m_app->m_strCallNumber.clear();
    m_app->RecentNumbers().Add("0401111", "");
    m_app->RecentNumbers().Add("0301234", "123");
    app::CDlgCallDest dialog(&m_app->RecentNumbers(), nullptr);
    EXPECT_EQ(dialog.NumberEdit()->text(), QString());
    // -1 means no entry is preselected, although the list holds two, so the field stays empty.
    EXPECT_EQ(dialog.NumberBox()->currentIndex(), -1);
    EXPECT_EQ(Shown(dialog.NumberBox()),
              (QStringList{QStringLiteral("0301234   (MSN 123)"), QStringLiteral("0401111")}));
    EXPECT_EQ(dialog.NumberEdit()->maxLength(), app::CDlgCallDest::kMaxChars);
}

// Choosing an entry in the open drop-down fills both fields; OK takes them.
TEST_F(DlgCallDestTest, ChoosingAnEntryFillsBothFields) {
    m_app->RecentNumbers().Add("0401111", "");
    m_app->RecentNumbers().Add("0301234", "123");
    const struct {
        int row;
        std::string number;
        std::string ownMsn;
    } cases[] = {{0, "0301234", "123"}, {1, "0401111", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        app::CDlgCallDest dialog(&m_app->RecentNumbers(), nullptr);
        dialog.show();
        app::CNumberBox* box = dialog.NumberBox();
        box->showPopup();
        QAbstractItemView* list = box->view();
        // The row is highlighted in the popup's view and confirmed with Return, as a keyboard user
        // would choose it.
        list->setCurrentIndex(list->model()->index(c.row, 0));
        PressKey(list, Qt::Key_Return);
        EXPECT_EQ(dialog.NumberEdit()->text().toStdString(), c.number);
        EXPECT_EQ(dialog.OwnMsnEdit()->text().toStdString(), c.ownMsn);
        // Each round opens a new dialog, so the second round's fields come only from the row
        // chosen in that round.
        dialog.OkButton()->click();
        EXPECT_EQ(m_app->m_strCallNumber, c.number);
        EXPECT_EQ(m_app->m_strOwnMsn, c.ownMsn);
    }
}

// Typing stays as in a plain field: no recent number completes what is typed.
TEST_F(DlgCallDestTest, TypedPrefixOfARecentNumberStaysAsTyped) {
    m_app->RecentNumbers().Add("0301234", "123");
    app::CDlgCallDest dialog(&m_app->RecentNumbers(), nullptr);
    dialog.show();
    Retype(dialog.NumberEdit(), QStringLiteral("030"));
    PressKey(dialog.NumberEdit(), Qt::Key_Return);
    EXPECT_EQ(m_app->m_strCallNumber, "030");
    EXPECT_EQ(m_app->m_strOwnMsn, "999");
    // Confirming a typed number leaves the drop-down at its one entry.
    EXPECT_EQ(dialog.NumberBox()->count(), 1);
}

// Delete on the highlighted entry takes it out of the list and the profile;
// the fields keep what they hold.
TEST_F(DlgCallDestTest, DeleteRemovesTheHighlightedEntry) {
    m_app->RecentNumbers().Add("0891234", "9");
    m_app->RecentNumbers().Add("0401111", "");
    m_app->RecentNumbers().Add("0301234", "123");
    app::CDlgCallDest dialog(&m_app->RecentNumbers(), nullptr);
    dialog.show();
    app::CNumberBox* box = dialog.NumberBox();
    box->showPopup();
    QAbstractItemView* list = box->view();
    // Row 1 is "0401111", the middle of the three, because the newest entry is shown first.
    list->setCurrentIndex(list->model()->index(1, 0));
    PressKey(list, Qt::Key_Delete);
    EXPECT_EQ(Shown(box), (QStringList{QStringLiteral("0301234   (MSN 123)"),
                                       QStringLiteral("0891234   (MSN 9)")}));
    EXPECT_EQ(m_app->RecentNumbers().Entries().size(), 2u);
    // Read back from the profile: entries are joined by "|", each as number "/" MSN, newest first.
    EXPECT_EQ(platform::CProfile::GetProfileString("DialParms", "Recent"), "0301234/123|0891234/9");
    EXPECT_EQ(dialog.NumberEdit()->text(), QStringLiteral("0401111"));
    EXPECT_EQ(dialog.OwnMsnEdit()->text(), QStringLiteral("999"));

    // The highlight moves on; deleting the rest empties the list.
    PressKey(list, Qt::Key_Delete);
    PressKey(list, Qt::Key_Delete);
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(platform::CProfile::GetProfileString("DialParms", "Recent"), "");
    // The fields keep their values even after the list is empty.
    EXPECT_EQ(dialog.NumberEdit()->text(), QStringLiteral("0401111"));
}

}  // namespace
