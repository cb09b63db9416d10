#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gateway/IsdnBridge.h"
#include "gateway/LocalReply.h"
#include "gateway/StatusPage.h"
#include "isdn/CallOwner.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "tests/gateway/LocalServer.h"
#include "tests/support/BridgeStatusSeam.h"

namespace {

using gatewaytest::LocalServer;
using testsupport::CBridgeStatusSeam;

struct ExpandCase {
    const char* name;
    std::string page;  // the template
    int status;
    uint16_t reason;
    std::string number;
    std::string expected;
};

const std::string kHeaderNoNumber = "<h3><b>Verbindung zu </b></h3>";

std::vector<ExpandCase> ExpandCases() {
    return {
        {"HeaderBeforeAnyCall", "<HEADER />", 1, 0, "", "<HEADER />" + kHeaderNoNumber},
        {"HeaderWithNumber", "x<HEADER />y", 2, 0, "1234",
         "x<HEADER /><h3><b>Verbindung zu 1234</b></h3>y"},
        {"ReadyWithoutReason", "<STATUS />", 1, 0, "", "<STATUS />ISDN Status: Bereit"},
        {"ReadyWithReason", "<STATUS />", isdn::STATUS_READY, 0x3490, "",
         "<STATUS />ISDN Status: Capi: 0x3490 - Aufgelegt"},
        {"ConnectedEndsInFullStop", "<STATUS />", 3, 0, "1234",
         "<STATUS />ISDN Status: Verbunden  1234 - ."},
        {"ErrorHasReasonPart", "<STATUS />", 0, 0, "", "<STATUS />ISDN Status: Fehler - ."},
        {"DiallingKeepsUtf8", "<STATUS />", 2, 0, "0815",
         "<STATUS />ISDN Status: Wähle ...  0815 - ."},
        {"UnknownStatus", "<STATUS />", 9, 0, "", "<STATUS />ISDN Status: Default - ."},
        {"InfoEmptyWhenReady", "a<INFO />b", 1, 0, "", "a<INFO />b"},
        {"InfoEmptyForOtherReasons", "<INFO />", isdn::STATUS_READY, 0x3490, "", "<INFO />"},
        {"InfoEmptyWhileConnected", "<INFO />", 3, 0, "1", "<INFO />"},
        // The status line keeps its exact text; the help goes into the INFO slot.
        {"InfoHelpsWhenCapiIsMissing", "<STATUS /><INFO />", 0, 0, "",
         "<STATUS />ISDN Status: Fehler - .<INFO />" + res::LoadString(res::IDS_INFO_CAPI_MISSING)},
        // The reason alone does not tell who ended the call (0x3301 comes
        // from the line too): without the call's end, no help.
        {"ReasonAloneBlamesNobody", "<STATUS /><INFO />", isdn::STATUS_READY, 0x3301, "",
         "<STATUS />ISDN Status: Capi: 0x3301 - <INFO />"},
        // Only the end of a call carries its reason's help.
        {"InfoEmptyWhileClearingAfterRefusal", "<INFO />", isdn::STATUS_DISCONNECTING, 0x3302, "1",
         "<INFO />"},
        {"InsertionRightAfterTag", "<p>a<STATUS /></STATUS>b</p>", 1, 0, "",
         "<p>a<STATUS />ISDN Status: Bereit</STATUS>b</p>"},
        {"OtherTagsUnchanged", "<HEAD><header /><Status /><STATUS/>< STATUS /><STATUS  />", 1, 0,
         "", "<HEAD><header /><Status /><STATUS/>< STATUS /><STATUS  />"},
        {"CloseWithoutOpenIsText", "STATUS />x>", 1, 0, "", "STATUS />x>"},
        // The tag text runs from the last '<' to each '>', so a second '>'
        // sees a longer text that is no placeholder.
        {"MarkStaysUntilNextOpen", "<STATUS />>", 1, 0, "", "<STATUS />ISDN Status: Bereit>"},
        {"EveryPlaceholderCounts", "<STATUS /><HEADER /><STATUS />", 1, 0, "",
         "<STATUS />ISDN Status: Bereit<HEADER />" + kHeaderNoNumber +
             "<STATUS />ISDN Status: Bereit"},
        // Far longer than the 79 characters a fixed field would hold.
        {"LongInsertionWhole", "<STATUS />!", isdn::STATUS_CONNECTED, 0x3487, std::string(60, '7'),
         "<STATUS />ISDN Status: Verbunden  " + std::string(60, '7') +
             " - ETSI x87: Ruf wurde angenommen und in vorhandenen Kanal übernommen.!"},
        {"LongNumberInHeaderWhole", "<HEADER />", 2, 0, std::string(300, '9'),
         "<HEADER /><h3><b>Verbindung zu " + std::string(300, '9') + "</b></h3>"},
        {"NumberIsNotMarkup", "<HEADER />", 2, 0, "<b>&\"'1",
         "<HEADER /><h3><b>Verbindung zu &lt;b&gt;&amp;&quot;&#39;1</b></h3>"},
        {"NumberWithPercentIsLiteral", "<HEADER />", 2, 0, "%s%n%d",
         "<HEADER /><h3><b>Verbindung zu %s%n%d</b></h3>"},
        {"NulEndsTheTemplate", std::string("ab\0<STATUS />", 13), 1, 0, "", "ab"},
    };
}

TEST(StatusPage, PlaceholderExpansion) {
    for (const ExpandCase& c : ExpandCases()) {
        SCOPED_TRACE(c.name);
        LocalServer server(c.page);
        CBridgeStatusSeam::SetReport(*server.bridge, c.status, c.reason);
        CBridgeStatusSeam::SetNumber(*server.bridge, c.number);
        const std::optional<std::string> page =
            gateway::ExpandStatusPage(server.bridge->StatusPage());
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(*page, c.expected);
    }
}

TEST(StatusPage, InfoTextsSayWhatToDo) {
    const std::string missing = res::LoadString(res::IDS_INFO_CAPI_MISSING);
    for (const char* needle :
         {"~/.capi20rc", "QUORBEL_CAPI=rcapi:HOST:PORT", "quorbel-pbxsim", "libcapi20-3"}) {
        EXPECT_NE(missing.find(needle), std::string::npos) << needle;
    }
}

struct CallEndInfoCase {
    const char* name;
    int status;
    isdn::CallEnd end;
    // The info slot's text; empty: none.
    std::string info;
    // Words it must not hold.
    const char* never;
};

// The help next to the status line follows who ended the call, in the
// notice's words: the same reason 0x3301 is the line's or the CAPI server's.
TEST(StatusPage, InfoFollowsWhoEndedTheCall) {
    using isdn::CallEndCause;
    const auto info = [](const std::string& sentence, unsigned helpId) {
        return "<div class=\"info\"><p><b>" + sentence + "</b> " + res::LoadString(helpId) +
               "</p></div>";
    };
    const CallEndInfoCase cases[] = {
        {"CapiServerLost",
         isdn::STATUS_READY,
         {CallEndCause::LinkLost, 0x3301, true},
         info("Die Verbindung zum CAPI-Server ist abgebrochen.", res::IDS_INFO_CAPI_LOST),
         ""},
        {"LineFailed",
         isdn::STATUS_READY,
         {CallEndCause::FarEnd, 0x3301, true},
         info("Die ISDN-Leitung ist ausgefallen (Capi: 0x3301).", res::IDS_HELP_LINE),
         "CAPI-Server"},
        {"PbxSentWhatWasRefused",
         isdn::STATUS_READY,
         {CallEndCause::ProtocolFault, 0x3302, true},
         info("Quorbel hat die Verbindung wegen eines Fehlers beendet.", res::IDS_INFO_PBX_REFUSED),
         ""},
        {"PbxHungUp",
         isdn::STATUS_READY,
         {CallEndCause::FarEnd, 0x3490, true},
         "<div class=\"info\"><p><b>Die Anlage hat die Verbindung beendet.</b></p></div>",
         ""},
        {"OwnHangUp", isdn::STATUS_READY, {CallEndCause::OwnHangup, 0x3490, true}, "", ""},
        {"BusyDialLeavesItToTheStatusLine",
         isdn::STATUS_READY,
         {CallEndCause::FarEnd, 0x3491, false},
         "",
         ""},
        {"NothingWhileClearing",
         isdn::STATUS_DISCONNECTING,
         {CallEndCause::ProtocolFault, 0x3302, true},
         "",
         ""},
    };
    for (const CallEndInfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server("<INFO />");
        CBridgeStatusSeam::SetReport(*server.bridge, c.status, c.end.reason);
        CBridgeStatusSeam::SetCallEnd(*server.bridge, c.end);
        const std::optional<std::string> page =
            gateway::ExpandStatusPage(server.bridge->StatusPage());
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(*page, "<INFO />" + c.info);
        if (*c.never) {
            EXPECT_EQ(page->find(c.never), std::string::npos);
        }
    }
}

struct ReplyCase {
    const char* name;
    std::optional<std::string> page;
    int code;
    std::string expected;
};

TEST(StatusPage, ReplyBytes) {
    const std::string forbidden =
        "HTTP/1.1 403 FORBIDDEN\r\nContent-type: text/html\r\nContent-length: 48\r\n\r\n"
        "<HTML><BODY>ERROR: 403 FORBIDDEN\r\n</BODY></HTML>";
    const std::string notFound =
        "HTTP/1.1 404 NOT FOUND\r\nContent-type: text/html\r\nContent-length: 48\r\n\r\n"
        "<HTML><BODY>ERROR: 404 NOT FOUND\r\n</BODY></HTML>";
    const std::string serverError =
        "HTTP/1.1 500 INTERNEL_SERVER_ERROR\r\nContent-type: text/html\r\nContent-length: "
        "60\r\n\r\n<HTML><BODY>ERROR: 500 INTERNEL_SERVER_ERROR\r\n</BODY></HTML>";
    ASSERT_EQ(forbidden.size(), 119u);
    const std::vector<ReplyCase> cases = {
        {"StatusPage", std::string("<p><STATUS /></p>"), gateway::REPLY_OK,
         "HTTP/1.1 200 OK\r\nContent-type: text/html\r\nContent-length: 36\r\n\r\n"
         "<p><STATUS />ISDN Status: Bereit</p>"},
        {"LengthCountsBytesNotCharacters", std::string("ä"), gateway::REPLY_OK,
         "HTTP/1.1 200 OK\r\nContent-type: text/html\r\nContent-length: 2\r\n\r\nä"},
        {"Forbidden", std::string("x"), gateway::REPLY_FORBIDDEN, forbidden},
        {"NotFound", std::string("x"), gateway::REPLY_NOT_FOUND, notFound},
        {"ServerError", std::string("x"), gateway::REPLY_SERVER_ERROR, serverError},
        {"NoTemplateIsNotFound", std::nullopt, gateway::REPLY_OK, notFound},
        {"EmptyTemplateIsNotFound", std::string(), gateway::REPLY_OK, notFound},
        {"UnknownCodeIsServerError", std::string("x"), 7, serverError},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server(c.page);
        EXPECT_EQ(server.Reply(c.code), c.expected);
    }
}

struct LookupCase {
    const char* name;
    std::vector<std::optional<std::string>> files;  // nullopt: the file is missing
    std::optional<std::string> expected;
};

TEST(StatusPage, TemplateLookup) {
    const std::vector<LookupCase> cases = {
        {"FirstThatOpens", {std::nullopt, std::string("B"), std::string("C")}, "B"},
        {"CurrentDirectoryFirst", {std::string("A"), std::string("B")}, "A"},
        {"NoneOpens", {std::nullopt, std::nullopt}, std::nullopt},
        {"EmptyFileMeansNoTemplate", {std::string(), std::string("B")}, std::nullopt},
        {"OverSizeIsRefused",
         {std::string(gateway::CStatusPage::kMaxTemplateSize + 1, 'x')},
         std::nullopt},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.files.size(); ++i) {
            paths.push_back(dir.path().toStdString() + "/t" + std::to_string(i) + ".html");
            if (c.files[i]) std::ofstream(paths.back(), std::ios::binary) << *c.files[i];
        }
        gateway::CStatusPage page(nullptr, paths);
        ASSERT_EQ(page.m_pszTemplate != nullptr, c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(std::string(page.m_pszTemplate.get()), *c.expected);
        }
    }
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// The template the program ships: German, UTF-8, each placeholder once.
TEST(StatusPage, ShippedTemplate) {
    std::ifstream file(QUORBEL_SHIPPED_TEMPLATE, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(file.is_open()) << QUORBEL_SHIPPED_TEMPLATE;
    std::string text(static_cast<size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_NE(text.find("<html lang=\"de\">"), std::string::npos);
    EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(text.find("<title>Quorbel</title>"), std::string::npos);
    EXPECT_EQ(Count(text, "<HEADER />"), 1u);
    EXPECT_EQ(Count(text, "<STATUS />"), 1u);

    LocalServer server(text);
    CBridgeStatusSeam::SetReport(*server.bridge, isdn::STATUS_CONNECTED);
    CBridgeStatusSeam::SetNumber(*server.bridge, "4711");
    const auto page = gateway::ExpandStatusPage(server.bridge->StatusPage());
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(Count(*page, "<HEADER /><h3><b>Verbindung zu 4711</b></h3>"), 1u);
    EXPECT_EQ(Count(*page, "<STATUS />ISDN Status: Verbunden  4711 - ."), 1u);
}

}  // namespace
