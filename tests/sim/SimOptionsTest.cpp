#include <gtest/gtest.h>

#include "sim/SimOptions.h"

namespace {

TEST(SimOptions, ParsesValuesAndRefusesBadOnes) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::function<bool(const sim::CSimOptions&)> check;
    };
    const Case cases[] = {
        {{},
         true,
         [](const auto& o) {
             return o.port == 2662 && o.lineRate == 64000 && o.pbxNumber == "0301234";
         }},
        {{"--port", "0"}, true, [](const auto& o) { return o.port == 0; }},
        {{"--port=65535"}, true, [](const auto& o) { return o.port == 65535; }},
        {{"--port", "65536"}, false, nullptr},
        {{"--port", "12x"}, false, nullptr},
        {{"--port"}, false, nullptr},
        {{"--rate", "unlimited"}, true, [](const auto& o) { return o.lineRate == 0u; }},
        {{"--rate", "0"}, false, nullptr},
        {{"--idle-clear", "1.5"}, true, [](const auto& o) { return o.idleClearMs == 1500u; }},
        {{"--idle-clear", "1.2345"}, false, nullptr},
        {{"--clear-after", "/neustart"},
         true,
         [](const auto& o) { return o.clearAfterPath == "/neustart" && o.clearAfterBytes == 0u; }},
        {{"--clear-after", "/sicherung:4096"},
         true,
         [](const auto& o) {
             return o.clearAfterPath == "/sicherung" && o.clearAfterBytes == 4096u;
         }},
        {{"--clear-after", "/a?t=12:30"},
         true,
         [](const auto& o) { return o.clearAfterPath == "/a?t=12" && o.clearAfterBytes == 30u; }},
        {{"--clear-after", "/a?x=b:c"},
         true,
         [](const auto& o) { return o.clearAfterPath == "/a?x=b:c"; }},
        {{"--clear-after", "neustart"}, false, nullptr},
        {{"--clear-after", "/x:0"}, false, nullptr},
        {{"--connect-conf-info", "0x3301"},
         true,
         [](const auto& o) { return o.connectConfInfo == 0x3301; }},
        {{"--connect-conf-info", "0x1ffff"}, false, nullptr},
        {{"--disconnect-at", "b3-active"},
         true,
         [](const auto& o) { return o.disconnectAt == sim::CallStep::B3Active; }},
        {{"--disconnect-at", "later"}, false, nullptr},
        {{"--malformed-kind", "bad-struct"},
         true,
         [](const auto& o) { return o.malformKind == sim::MalformKind::BadStruct; }},
        {{"--malformed-kind", "overlong-frame"},
         true,
         [](const auto& o) { return o.malformKind == sim::MalformKind::OverlongFrame; }},
        {{}, true, [](const auto& o) { return o.protocol == sim::CapiProtocol::Rcapi; }},
        {{"--proto", "fritzbox"},
         true,
         [](const auto& o) { return o.protocol == sim::CapiProtocol::Fritzbox; }},
        {{"--proto", "rcapi"},
         true,
         [](const auto& o) { return o.protocol == sim::CapiProtocol::Rcapi; }},
        {{"--proto", "capi"}, false, nullptr},
        {{"--busy-number", "12a"}, false, nullptr},
        {{"--withhold-data-conf=1"}, false, nullptr},
        {{}, true, [](const auto& o) { return o.cacheHeaders; }},
        {{"--no-cache-headers"}, true, [](const auto& o) { return !o.cacheHeaders; }},
        {{"--no-cache-headers=1"}, false, nullptr},
        {{}, true, [](const auto& o) { return !o.refuseRegister; }},
        {{"--refuse-register"}, true, [](const auto& o) { return o.refuseRegister; }},
        {{"--refuse-register=1"}, false, nullptr},
        {{"--fault-block", "0"}, false, nullptr},
        {{"--oversized-block", "2049"},
         true,
         [](const auto& o) { return o.oversizedBlock == 2049; }},
        {{"--oversized-block", "2048"}, false, nullptr},
        {{"--oversized-block", "4001"}, false, nullptr},
        {{"--bogus"}, false, nullptr},
        {{}, true, [](const auto& o) { return !o.webServer; }},
        {{"--web-server", "127.0.0.1:8080"},
         true,
         [](const auto& o) {
             return o.webServer && o.webServer->Family() == AF_INET &&
                    o.webServer->Text() == "127.0.0.1:8080";
         }},
        {{"--web-server=[::1]:80"},
         true,
         [](const auto& o) { return o.webServer && o.webServer->Family() == AF_INET6; }},
        {{"--web-server", "localhost:80"},
         true,
         [](const auto& o) { return o.webServer && o.webServer->Family() == AF_INET; }},
        {{"--web-server", "127.0.0.1"}, false, nullptr},
        {{"--web-server", "127.0.0.1:"}, false, nullptr},
        {{"--web-server", ":80"}, false, nullptr},
        {{"--web-server", "127.0.0.1:0"}, false, nullptr},
        {{"--web-server", "127.0.0.1:65536"}, false, nullptr},
        {{"--web-server", "127.0.0.1:8o"}, false, nullptr},
        {{"--web-server", "::1:80"}, false, nullptr},
        {{"--web-server", "[::1:80"}, false, nullptr},
        {{"--help"}, true, [](const auto& o) { return o.help; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string error;
        const auto options = sim::CSimOptions::Parse(c.args, error);
        ASSERT_EQ(options.has_value(), c.ok) << error;
        if (c.ok)
            EXPECT_TRUE(c.check(*options));
        else
            EXPECT_FALSE(error.empty());
    }
}

TEST(SimOptions, HelpListsEveryOption) {
    const std::string help = sim::CSimOptions::HelpText();
    for (const char* option : {"--port",
                               "--pbx-number",
                               "--second-pbx-number",
                               "--connected-number",
                               "--dial-delay",
                               "--rate",
                               "--idle-clear",
                               "--busy-number",
                               "--no-answer-number",
                               "--rejected-number",
                               "--changed-number",
                               "--invalid-number",
                               "--unsubscribed-number",
                               "--unknown-number",
                               "--no-channel-number",
                               "--connect-conf-info",
                               "--connect-b3-conf-info",
                               "--data-conf-delay",
                               "--withhold-data-conf",
                               "--disconnect-at",
                               "--disconnect-reason",
                               "--drop-at",
                               "--malformed-at",
                               "--malformed-kind",
                               "overlong-frame",
                               "--proto",
                               "--fault-block",
                               "--web-server",
                               "--oversized-block",
                               "--verbose",
                               "--no-cache-headers",
                               "--refuse-register",
                               "SIGUSR1",
                               "--help"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
