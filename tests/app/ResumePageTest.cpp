// Which page a call to the same PBX offers to go back to.
#include <gtest/gtest.h>

#include <QUrl>
#include <utility>
#include <vector>

#include "browser/ResumePage.h"

namespace {

using browser::CResumePage;
// Target and time in seconds.
using Pages = std::vector<std::pair<const char*, std::int64_t>>;
using Targets = std::vector<QString>;

struct ChoiceCase {
    const char* name;
    Pages finished;  // by GET, oldest first; times in seconds
    Targets underWay;
    std::int64_t end;  // seconds
    const char* expected;
};

std::vector<CResumePage::Finished> InMs(const Pages& pages) {
    std::vector<CResumePage::Finished> finished;
    for (const auto& [target, at] : pages) finished.push_back({target, at * 1000, {}});
    return finished;
}

TEST(ResumePage, ChoosesTheLastSettledGetPage) {
    const ChoiceCase cases[] = {
        {"nothing shown", {}, {}, 100, ""},
        {"last page settled",
         {{"/", 0}, {"/nebenstellen", 10}, {"/datum?a=1", 20}},
         {},
         40,
         "/datum?a=1"},
        {"last page too fresh",
         {{"/", 0}, {"/nebenstellen", 10}, {"/neustart", 35}},
         {},
         40,
         "/nebenstellen"},
        {"exactly the hold", {{"/", 0}, {"/datum", 30}}, {}, 40, "/datum"},
        {"fresh page seen before",
         {{"/", 0}, {"/neustart", 10}, {"/datum", 20}, {"/neustart", 38}},
         {},
         40,
         "/datum"},
        {"page under way", {{"/", 0}, {"/datum", 10}}, {"/datum"}, 40, "/"},
        {"only the start page", {{"/", 0}}, {"/neustart"}, 40, "/"},
        {"all too fresh", {{"/", 35}, {"/datum", 36}}, {}, 40, ""},
        {"two pages under way at once",
         {{"/", 0}, {"/datum", 10}, {"/nebenstellen", 20}},
         {"/nebenstellen", "/datum"},
         40,
         "/"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            CResumePage::Choose(InMs(c.finished), c.underWay, c.end * 1000).target.toStdString(),
            c.expected);
    }
}

// What the record notes as the pages come: requests of the page and of its
// popups, and the loads the page finishes.
struct Event {
    std::int64_t at;  // seconds
    enum Kind { Get, Post, Done } kind;
    const char* target;
};

struct SequenceCase {
    const char* name;
    std::vector<Event> events;
    std::int64_t end;  // seconds
    const char* expected;
};

TEST(ResumePage, EveryPageUnderWayStaysSuspect) {
    using E = Event;
    const SequenceCase cases[] = {
        {"a settled page",
         {{0, E::Get, "/"}, {1, E::Done, "/"}, {2, E::Get, "/datum"}, {3, E::Done, "/datum"}},
         40,
         "/datum"},
        // A popup asks for one page, the page itself for another; neither
        // has finished when the call ends.
        {"two pages under way at once",
         {{0, E::Get, "/"},
          {1, E::Done, "/"},
          {2, E::Get, "/datum"},
          {3, E::Done, "/datum"},
          {4, E::Get, "/nebenstellen"},
          {5, E::Done, "/nebenstellen"},
          {20, E::Get, "/datum"},
          {21, E::Get, "/nebenstellen"}},
         40,
         "/"},
        // The popup's page is still under way when the page's own one has
        // settled: the popup's stays suspect.
        {"a page that settled after the one under way",
         {{0, E::Get, "/"},
          {1, E::Done, "/"},
          {2, E::Get, "/datum"},
          {3, E::Done, "/datum"},
          {20, E::Get, "/datum"},
          {21, E::Get, "/nebenstellen"},
          {35, E::Done, "/nebenstellen"}},
         40,
         "/"},
        {"an answer to a form",
         {{0, E::Get, "/"}, {1, E::Done, "/"}, {2, E::Post, "/datum"}, {3, E::Done, "/datum"}},
         40,
         "/"},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t now = 0;
        CResumePage record(
            nullptr, [&now] { return now; }, nullptr);
        for (const Event& event : c.events) {
            now = event.at * 1000;
            const QUrl url(QStringLiteral("http://127.0.0.1:8080") + QLatin1String(event.target));
            if (event.kind == E::Done) {
                record.NoteFinished(url, QStringLiteral("Titel"));
            } else {
                record.NoteRequest(url, event.kind == E::Get ? "GET" : "POST");
            }
        }
        now = c.end * 1000;
        record.Freeze();
        EXPECT_EQ(record.Target().toStdString(), c.expected);
    }
}

// The page an earlier call offered stays on offer while this call named
// nothing but the start page, and keeps its title.
TEST(ResumePage, AnOfferNotTakenCarriesOver) {
    const CResumePage::Finished offered{"/neustart", 0, "Neustart – TK 2408"};
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the technician went elsewhere" : "only the start page");
        std::int64_t now = 0;
        CResumePage record(
            nullptr, [&now] { return now; }, nullptr);
        record.Inherit(offered);
        record.NoteRequest(QUrl(QStringLiteral("http://127.0.0.1:8080/")), "GET");
        record.NoteFinished(QUrl(QStringLiteral("http://127.0.0.1:8080/")), QStringLiteral("Ü"));
        if (own) record.DropInherited();
        now = 60000;
        record.Freeze();
        EXPECT_EQ(record.Target().toStdString(), own ? "/" : "/neustart");
        if (!own) {
            EXPECT_EQ(record.Chosen().title, offered.title);
        }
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
