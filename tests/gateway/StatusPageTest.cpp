/*
 * Tests the status page: expanding its HEADER, STATUS and INFO placeholders from the bridge's
 * report and called number, building the exact bytes of each local reply, finding the template
 * among candidate paths, and checking the template the program ships. Each case builds its own
 * LocalServer around the template under test. CBridgeStatusSeam then writes the report and number
 * straight into that server's bridge, and the expansion reads them back through the bridge's
 * StatusPage.
 */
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

// One expansion case: the template, the report's status and reason, and the called number. The
// expected text keeps each placeholder tag and puts its insertion right after it.
struct ExpandCase {
    const char* name;
    std::string page;  // the template
    int status;
    uint16_t reason;
    std::string number;
    std::string expected;
};

// What a HEADER placeholder gets when the number is empty: the heading with nothing after "zu ".
const std::string kHeaderNoNumber = "<h3><b>Verbindung zu </b></h3>";

// From the cases: only the exact tags "<HEADER />", "<STATUS />" and "<INFO />" are expanded, and
// case and spacing matter. A ready status with reason 0 reads "Bereit" alone, while a nonzero
// reason gives its Capi code. Other statuses add the number and " - " and the reason text. A NUL
// byte ends the template, so the 13-byte template "ab\0<STATUS />" expands to "ab".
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
        {"InfoTellsTheCapiServerWasLost", "<STATUS /><INFO />", isdn::STATUS_READY, 0x3301, "",
         "<STATUS />ISDN Status: Capi: 0x3301 - <INFO />" +
             res::LoadString(res::IDS_INFO_CAPI_LOST)},
        {"InfoTellsThePbxSentWhatWasRefused", "<STATUS /><INFO />", isdn::STATUS_READY, 0x3302, "",
         "<STATUS />ISDN Status: Capi: 0x3302 - <INFO />" +
             res::LoadString(res::IDS_INFO_PBX_REFUSED)},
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

// Every template here is non-empty, so each expansion must give a value. The empty and missing
// templates are covered in ReplyBytes.
TEST(StatusPage, PlaceholderExpansion) {
    for (const ExpandCase& c : ExpandCases()) {
        SCOPED_TRACE(c.name);
        LocalServer server(c.page);
        CBridgeStatusSeam::SetReport(*server.bridge, c.status, c.reason);
        CBridgeStatusSeam::SetNumber(*server.bridge, c.number);
        // The page comes from a fresh server per case, so one case's report or number never leaks
        // into the next.
        const std::optional<std::string> page =
            gateway::ExpandStatusPage(server.bridge->StatusPage());
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(*page, c.expected);
    }
}

// Only substrings are checked, so the texts around these hints can change without breaking the
// test.
TEST(StatusPage, InfoTextsSayWhatToDo) {
    const std::string missing = res::LoadString(res::IDS_INFO_CAPI_MISSING);
    for (const char* needle :
         {"~/.capi20rc", "QUORBEL_CAPI=rcapi:HOST:PORT", "quorbel-pbxsim", "libcapi20-3"}) {
        EXPECT_NE(missing.find(needle), std::string::npos) << needle;
    }
    EXPECT_NE(res::LoadString(res::IDS_INFO_CAPI_LOST)
                  .find("Die Verbindung zum CAPI-Server ist abgebrochen."),
              std::string::npos);
    const std::string refused = res::LoadString(res::IDS_INFO_PBX_REFUSED);
    for (const char* needle : {"Die Anlage hat Daten gesendet, die Quorbel nicht annehmen konnte.",
                               "Die Verbindung wurde deshalb getrennt"}) {
        EXPECT_NE(refused.find(needle), std::string::npos) << needle;
    }
}

// One reply case. The page is the server's template, where nullopt means there is none, and code
// is the reply asked for.
struct ReplyCase {
    const char* name;
    std::optional<std::string> page;
    int code;
    std::string expected;
};

// The replies are compared byte for byte. Content-length counts bytes: "ä" is two bytes in UTF-8,
// so its length is 2. The status page case is 3 + 10 + 19 + 4 = 36 bytes.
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
    // Guards the literal itself: 24 + 25 + 20 + 2 = 71 header bytes plus a 48-byte body give 119.
    // A slip in the header text would show here rather than as a puzzling mismatch below.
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
    // A missing or empty template turns even a 200 request into the 404 reply, and code 7, which
    // is not a known code, gives the 500 reply.
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server(c.page);
        EXPECT_EQ(server.Reply(c.code), c.expected);
    }
}

// One lookup case: the candidate files in search order, and the template expected to be found.
struct LookupCase {
    const char* name;
    std::vector<std::optional<std::string>> files;  // nullopt: the file is missing
    std::optional<std::string> expected;
};

// Files are written in a fresh temporary directory, in the order of their paths. The cases show
// the search stops at the first file that opens. An empty first file therefore means no template,
// even though "B" follows, and a file one byte over kMaxTemplateSize is refused.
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
            // A missing file still gets a path in the list, so the lookup has to step past a path
            // that does not open.
            paths.push_back(dir.path().toStdString() + "/t" + std::to_string(i) + ".html");
            if (c.files[i]) std::ofstream(paths.back(), std::ios::binary) << *c.files[i];
        }
        gateway::CStatusPage page(nullptr, paths);
        // m_pszTemplate is null exactly when no template is expected; when it is set, it holds the
        // whole file as a C string.
        ASSERT_EQ(page.m_pszTemplate != nullptr, c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(std::string(page.m_pszTemplate.get()), *c.expected);
        }
    }
}

// The search resumes one character past each match's start, so overlapping matches are counted
// too.
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// The template the program ships: German, UTF-8, each placeholder once.
TEST(StatusPage, ShippedTemplate) {
    // Opened at its end so that tellg gives the file's size, which sizes the buffer before reading
    // from the start.
    std::ifstream file(QUORBEL_SHIPPED_TEMPLATE, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(file.is_open()) << QUORBEL_SHIPPED_TEMPLATE;
    std::string text(static_cast<size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_NE(text.find("<html lang=\"de\">"), std::string::npos);
    EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(text.find("<title>Quorbel</title>"), std::string::npos);
    // Each placeholder appears once, so each insertion below must appear exactly once too.
    EXPECT_EQ(Count(text, "<HEADER />"), 1u);
    EXPECT_EQ(Count(text, "<STATUS />"), 1u);

    // The shipped template is expanded for a connected call to 4711. Its status line ends in " -
    // .", like the connected case with reason 0 among the expansion cases.
    LocalServer server(text);
    CBridgeStatusSeam::SetReport(*server.bridge, isdn::STATUS_CONNECTED);
    CBridgeStatusSeam::SetNumber(*server.bridge, "4711");
    const auto page = gateway::ExpandStatusPage(server.bridge->StatusPage());
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(Count(*page, "<HEADER /><h3><b>Verbindung zu 4711</b></h3>"), 1u);
    EXPECT_EQ(Count(*page, "<STATUS />ISDN Status: Verbunden  4711 - ."), 1u);
}

}  // namespace
