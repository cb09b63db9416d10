// What the browser keeps of the calls to a few PBXs while the program runs.
#include <gtest/gtest.h>

#include <QWebEngineProfile>
#include <string>
#include <vector>

#include "browser/ProfileKeeper.h"

namespace {

using browser::CProfileKeeper;
using Numbers = std::vector<std::string>;

CProfileKeeper::Kept Profile(const char* target = "") {
    return {std::make_unique<QWebEngineProfile>(), QString::fromUtf8(target), {}};
}

void Keep(CProfileKeeper& keeper, const std::string& number, const char* target = "") {
    keeper.Keep(number, keeper.Ticket(number), Profile(target));
}

TEST(ProfileKeeper, HandsAProfileBackOnlyForItsOwnNumber) {
    CProfileKeeper keeper;
    auto kept = Profile("/datum?x=1");
    QWebEngineProfile* first = kept.profile.get();
    keeper.Keep("0301234", keeper.Ticket("0301234"), std::move(kept));
    EXPECT_EQ(keeper.Take("0409999").profile, nullptr);
    CProfileKeeper::Kept back = keeper.Take("0301234");
    EXPECT_EQ(back.profile.get(), first);
    EXPECT_EQ(back.resumeTarget, QStringLiteral("/datum?x=1"));
    // Taken means gone: two calls never share one profile.
    EXPECT_EQ(keeper.Take("0301234").profile, nullptr);
}

TEST(ProfileKeeper, KeepsTheTenNumbersUsedLast) {
    CProfileKeeper keeper;
    for (int i = 0; i < 11; ++i) Keep(keeper, "03000" + std::to_string(i));
    EXPECT_FALSE(keeper.Holds("030000"));
    EXPECT_EQ(keeper.Numbers().size(), 10u);
    EXPECT_EQ(keeper.Numbers().front(), "0300010");
    // Kept again, a number is the newest and another one gives way.
    Keep(keeper, "030001");
    Keep(keeper, "0400000");
    EXPECT_TRUE(keeper.Holds("030001"));
    EXPECT_FALSE(keeper.Holds("030002"));
}

struct RefusalCase {
    const char* name;
    void (*before)(CProfileKeeper&, std::uint64_t& ticket);
    std::string number;
};

// A call's pages that end after the number was forgotten, or after the end
// of the program, bring nothing back.
TEST(ProfileKeeper, RefusesWhatItMustNotKeep) {
    const RefusalCase cases[] = {
        {"forgotten while the call ran",
         [](CProfileKeeper& k, std::uint64_t&) { k.Forget("0301234"); }, "0301234"},
        {"closed", [](CProfileKeeper& k, std::uint64_t&) { k.Close(); }, "0301234"},
        {"no number", [](CProfileKeeper&, std::uint64_t&) {}, ""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProfileKeeper keeper;
        std::uint64_t ticket = keeper.Ticket(c.number);
        c.before(keeper, ticket);
        keeper.Keep(c.number, ticket, Profile());
        EXPECT_TRUE(keeper.Numbers().empty());
    }
}

TEST(ProfileKeeper, ForgetDropsOneNumberAndCloseAll) {
    CProfileKeeper keeper;
    Keep(keeper, "0301234");
    Keep(keeper, "0409999");
    keeper.Forget("0301234");
    EXPECT_EQ(keeper.Numbers(), Numbers{"0409999"});
    // A call started after the forgetting keeps its profile again.
    Keep(keeper, "0301234");
    EXPECT_EQ(keeper.Numbers(), (Numbers{"0301234", "0409999"}));
    keeper.Close();
    EXPECT_TRUE(keeper.Numbers().empty());
}

}  // namespace
