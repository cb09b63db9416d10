/*
 * Tests for CRecentNumbers, a list of dialled numbers kept newest first, each paired with the own
 * MSN used for it. The first test builds a list from a table row, runs Add and Remove steps and
 * checks each step's return value, the final order and Last(). The value tests give FromValue
 * strings with '|' between entries, '/' between number and MSN, and percent escapes, and check
 * which entries survive, including a round trip through ToValue. The last test stores the list
 * with Save beside the OwnMSN key and reads it back with Load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RecentNumbers.h"
#include "platform/Profile.h"

namespace {

using app::CRecentNumbers;
using Entries = std::vector<CRecentNumbers::Entry>;

// "n<i>" with the MSN "m<i>", newest (highest i) first.
Entries Numbered(int newest, int oldest) {
    // Counts down, so Numbered(3, 1) gives n3/m3, n2/m2, n1/m1; the result is empty when newest is
    // below oldest.
    Entries entries;
    for (int i = newest; i >= oldest; --i) {
        entries.push_back({"n" + std::to_string(i), "m" + std::to_string(i)});
    }
    return entries;
}

// Adds from the oldest end, because each Add puts its number on top; the last Add is then the
// newest, so Entries() should equal newestFirst.
CRecentNumbers Filled(const Entries& newestFirst) {
    CRecentNumbers list;
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        list.Add(it->number, it->ownMsn);
    }
    return list;
}

// One call on the list; changes is the bool that Add or Remove must return, and ownMsn is not
// passed to Remove.
struct Step {
    enum { Add, Remove } kind;
    std::string number;
    std::string ownMsn;
    bool changes;
};

// before is built with Filled, steps run in order, and after is the expected list, newest first.
struct ListCase {
    const char* name;
    Entries before;
    std::vector<Step> steps;
    Entries after;
};

// k24 sits at the 24-character limit these cases expect and k25 one past it.
const std::string k24(24, '7');
const std::string k25(25, '7');
// 24 characters of two bytes each: the limit counts characters.
const std::string k24Umlauts = [] {
    std::string text;
    // Each "ü" is two bytes in UTF-8, so the text is 48 bytes but 24 characters and is taken only
    // if the limit counts characters.
    for (int i = 0; i < 24; ++i) text += "ü";
    return text;
}();

// The list holds at most ten entries: an eleventh new number drops the oldest, while re-adding a
// number already held only moves it to the top.
const ListCase kListCases[] = {
    {"add_to_empty", {}, {{Step::Add, "0301234", "123", true}}, {{"0301234", "123"}}},
    {"newest_first",
     {{"0401111", ""}},
     {{Step::Add, "0301234", "123", true}},
     {{"0301234", "123"}, {"0401111", ""}}},
    {"again_moves_to_the_top",
     {{"0401111", ""}, {"0301234", "123"}},
     {{Step::Add, "0301234", "123", true}},
     {{"0301234", "123"}, {"0401111", ""}}},
    {"again_on_top_changes_nothing",
     {{"0301234", "123"}, {"0401111", ""}},
     {{Step::Add, "0301234", "123", false}},
     {{"0301234", "123"}, {"0401111", ""}}},
    {"other_msn_replaces_the_entry",
     {{"0401111", ""}, {"0301234", "123"}},
     {{Step::Add, "0301234", "456", true}},
     {{"0301234", "456"}, {"0401111", ""}}},
    {"msn_dropped_replaces_too",
     {{"0301234", "123"}},
     {{Step::Add, "0301234", "", true}},
     {{"0301234", ""}}},
    {"eleventh_drops_the_oldest",
     Numbered(10, 1),
     {{Step::Add, "n11", "m11", true}},
     Numbered(11, 2)},
    {"known_number_when_full_drops_none",
     Numbered(10, 1),
     {{Step::Add, "n1", "m1", true}},
     [] {
         // n1 moves from the bottom to the top and n2 to n10 stay, still ten entries.
         Entries e = Numbered(10, 2);
         e.insert(e.begin(), {"n1", "m1"});
         return e;
     }()},
    {"delete_takes_only_that_number",
     {{"0301234", "123"}, {"0401111", ""}, {"0891234", "9"}},
     {{Step::Remove, "0401111", "", true}},
     {{"0301234", "123"}, {"0891234", "9"}}},
    {"delete_of_unknown_changes_nothing",
     {{"0301234", "123"}},
     {{Step::Remove, "0401111", "", false}, {Step::Remove, "", "", false}},
     {{"0301234", "123"}}},
    {"deleted_number_comes_back_on_top",
     {{"0301234", "123"}, {"0401111", ""}},
     {{Step::Remove, "0301234", "", true}, {Step::Add, "0301234", "1", true}},
     {{"0301234", "1"}, {"0401111", ""}}},
    {"empty_number_not_taken", {}, {{Step::Add, "", "123", false}}, {}},
    {"over_long_number_not_taken", {}, {{Step::Add, k25, "", false}}, {}},
    {"over_long_msn_not_taken", {}, {{Step::Add, "1", k25, false}}, {}},
    {"24_characters_taken", {}, {{Step::Add, k24, k24Umlauts, true}}, {{k24, k24Umlauts}}},
};

TEST(RecentNumbersTest, AddAndRemoveKeepTheListInOrder) {
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.name);
        CRecentNumbers list = Filled(c.before);
        // Checks the setup first, so a later failure points at the steps and not at Filled.
        ASSERT_EQ(list.Entries(), c.before);
        for (const Step& step : c.steps) {
            const bool changed = step.kind == Step::Add ? list.Add(step.number, step.ownMsn)
                                                        : list.Remove(step.number);
            EXPECT_EQ(changed, step.changes) << step.number;
        }
        EXPECT_EQ(list.Entries(), c.after);
        // Last() is null only for an empty list and otherwise equals the front, the newest entry.
        ASSERT_EQ(list.Last() != nullptr, !c.after.empty());
        if (list.Last()) {
            EXPECT_EQ(*list.Last(), c.after.front());
        }
    }
}

struct ValueCase {
    const char* name;
    std::string value;
    Entries entries;
};

// A malformed entry is skipped on its own and the others are kept; a repeated number keeps its
// first, newer occurrence, and of twelve entries only the first ten, n12 to n3, are read.
const ValueCase kValueCases[] = {
    {"empty", "", {}},
    {"two_entries", "0301234/123|0401111/", {{"0301234", "123"}, {"0401111", ""}}},
    {"no_separator", "0301234", {}},
    {"two_separators_skipped", "030/1/2|0401111/5", {{"0401111", "5"}}},
    {"empty_entries_skipped", "||0301234/1||", {{"0301234", "1"}}},
    {"empty_number_skipped", "/123|0301234/1", {{"0301234", "1"}}},
    {"bad_escape_skipped", "03%zz/1|0301234/1", {{"0301234", "1"}}},
    {"cut_escape_skipped", "0301234/1%4|0401111/2", {{"0401111", "2"}}},
    {"escapes_either_case", "A%7cB%2FC%25/%41", {{"A|B/C%", "A"}}},
    {"no_utf8_skipped", "%FF%FE/1|0301234/1", {{"0301234", "1"}}},
    {"over_long_number_skipped", k25 + "/1|0301234/1", {{"0301234", "1"}}},
    {"over_long_msn_skipped", "0401111/" + k25 + "|0301234/1", {{"0301234", "1"}}},
    {"repeat_keeps_the_newer", "0301234/1|0401111/|0301234/2", {{"0301234", "1"}, {"0401111", ""}}},
    {"beyond_ten_left_out",
     "n12/m12|n11/m11|n10/m10|n9/m9|n8/m8|n7/m7|n6/m6|n5/m5|n4/m4|n3/m3|n2/m2|n1/m1",
     Numbered(12, 3)},
    {"huge_value", std::string(1 << 20, 'x') + "|0301234/1", {{"0301234", "1"}}},
};

TEST(RecentNumbersTest, ProfileValueIsReadEntryByEntry) {
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.name);
        // FromValue is static, so each case starts from an empty list.
        EXPECT_EQ(CRecentNumbers::FromValue(c.value).Entries(), c.entries);
    }
}

// Separators, percent signs, control characters and a NUL must survive ToValue and FromValue; the
// NUL is appended as a char because a string literal would end there.
TEST(RecentNumbersTest, ValueRoundTripsEveryCharacter) {
    const Entries entries = {{"0301234", "123"},
                             {"Zentrale Süd", ""},
                             {"a|b/c%d", "%2F"},
                             {std::string("tab\there\nnul") + '\0', "x,y;z=\"q\""}};
    const CRecentNumbers list = Filled(entries);
    ASSERT_EQ(list.Entries(), entries);
    EXPECT_EQ(CRecentNumbers::FromValue(list.ToValue()).Entries(), entries);
    // Pins the stored form: entries newest first, and an empty MSN leaves nothing after the '/'.
    EXPECT_EQ(Filled({{"0301234", "123"}, {"0401111", ""}}).ToValue(), "0301234/123|0401111/");
}

// Save and Load go through the profile section DialParms; the OwnMSN written there first must stay
// unchanged.
TEST(RecentNumbersTest, ProfileKeepsTheListBesideTheOwnMsn) {
    platform::CProfile::WriteProfileString("DialParms", "OwnMSN", "55");
    // Characters the settings file itself quotes, too.
    const Entries entries = {{"0301234", "123"}, {"a|b/c", "ü"}, {"0,1;2=3", "\"#"}};
    Filled(entries).Save();
    CRecentNumbers loaded;
    loaded.Load();
    EXPECT_EQ(loaded.Entries(), entries);
    EXPECT_EQ(platform::CProfile::GetProfileString("DialParms", "OwnMSN"), "55");

    // A value of another kind counts as malformed.
    platform::CProfile::WriteProfileInt("DialParms", "Recent", 7);
    loaded.Load();
    EXPECT_TRUE(loaded.Entries().empty());
}

}  // namespace
