// Which page a call to the same PBX goes back to.
#include <gtest/gtest.h>

#include <QUrl>
#include <vector>

#include "browser/ResumePage.h"

namespace {

using browser::CResumePage;
using Pages = std::vector<CResumePage::Finished>;

struct ChoiceCase {
    const char* name;
    Pages finished;  // by GET, oldest first; times in seconds
    const char* underWay;
    std::int64_t end;  // seconds
    const char* expected;
};

Pages InMs(Pages pages) {
    for (auto& page : pages) page.at *= 1000;
    return pages;
}

TEST(ResumePage, ChoosesTheLastSettledGetPage) {
    const ChoiceCase cases[] = {
        {"nothing shown", {}, "", 100, ""},
        {"last page settled",
         {{"/", 0}, {"/nebenstellen", 10}, {"/datum?a=1", 20}},
         "",
         40,
         "/datum?a=1"},
        {"last page too fresh",
         {{"/", 0}, {"/nebenstellen", 10}, {"/neustart", 35}},
         "",
         40,
         "/nebenstellen"},
        {"exactly the hold", {{"/", 0}, {"/datum", 30}}, "", 40, "/datum"},
        {"fresh page seen before",
         {{"/", 0}, {"/neustart", 10}, {"/datum", 20}, {"/neustart", 38}},
         "",
         40,
         "/datum"},
        {"page under way", {{"/", 0}, {"/datum", 10}}, "/datum", 40, "/"},
        {"only the start page", {{"/", 0}}, "/neustart", 40, "/"},
        {"all too fresh", {{"/", 35}, {"/datum", 36}}, "", 40, ""},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CResumePage::Choose(InMs(c.finished), QString::fromUtf8(c.underWay), c.end * 1000)
                      .toStdString(),
                  c.expected);
    }
}

TEST(ResumePage, TargetIsPathAndQueryOnly) {
    const struct {
        const char* url;
        const char* target;
    } cases[] = {
        {"http://127.0.0.1:8080/", "/"},
        {"http://127.0.0.1:8080/rufumleitung?nebenstelle=21#oben", "/rufumleitung?nebenstelle=21"},
        {"http://user:pw@127.0.0.1:8080/a%20b", "/a%20b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CResumePage::TargetOf(QUrl(QString::fromUtf8(c.url))).toStdString(), c.target);
    }
}

}  // namespace
