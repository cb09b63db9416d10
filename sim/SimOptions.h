#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/ServerAddress.h"

namespace sim {

// Points of a call at which a fault can be injected.
enum class CallStep { None, ConnectConf, Active, B3Conf, B3Active, Data };

// How a deliberately malformed message is broken. An overlong frame is one
// longer than the library's receive buffer.
enum class MalformKind { UnknownCommand, Truncated, BadStruct, OverlongFrame };

// The remote-CAPI protocol the simulator speaks: that of libcapi20's rcapi
// driver, or that of its fritzbox driver.
enum class CapiProtocol { Rcapi, Fritzbox };

// A called number with the cause the network answers it with.
struct NumberOutcome {
    std::string number;
    uint16_t reason = 0;
};

// Everything the simulator can be told on its command line.
class CSimOptions {
public:
    uint16_t port = 2662;
    CapiProtocol protocol = CapiProtocol::Rcapi;
    std::string pbxNumber = "0301234";
    // Another number at which the same PBX answers, as a second PBX would.
    std::string secondPbxNumber;
    std::string connectedNumber;  // empty: the PBX's number
    uint32_t dialDelayMs = 800;
    uint32_t lineRate = 64000;  // bit/s; 0 is unlimited
    std::vector<NumberOutcome> outcomes;
    uint32_t idleClearMs = 0;  // 0: the far end never clears on its own
    // The far end clears a call after the answer to a request whose path
    // starts with this (empty: never), or after this many of its bytes (0:
    // the whole answer).
    std::string clearAfterPath;
    uint32_t clearAfterBytes = 0;
    uint32_t dataConfDelayMs = 0;
    bool withholdDataConf = false;
    uint16_t connectConfInfo = 0;
    uint16_t connectB3ConfInfo = 0;
    CallStep disconnectAt = CallStep::None;
    uint16_t disconnectReason = 0x3490;
    CallStep dropAt = CallStep::None;
    CallStep malformedAt = CallStep::None;
    MalformKind malformKind = MalformKind::UnknownCommand;
    uint32_t faultBlock = 1;  // which received data block is the Data step
    // The first block towards the program carries this many bytes, more than
    // the program registered for (0: off).
    uint16_t oversizedBlock = 0;
    // Every exchange goes to this web server in place of the PBX's own pages.
    std::optional<CServerAddress> webServer;
    bool verbose = false;
    // Every registration is refused, as by a server that admits no more
    // applications.
    bool refuseRegister = false;
    // Off: answers carry no Cache-Control at all, as many small web servers send them.
    bool cacheHeaders = true;
    bool help = false;

    CSimOptions();

    // Parses the arguments after the program name; nullopt with a message on error.
    static std::optional<CSimOptions> Parse(const std::vector<std::string>& args,
                                            std::string& error);
    static std::string HelpText();

    // The cause for a called number other than the PBX's: unknown numbers
    // get 0x3483, badly formed ones 0x349C.
    uint16_t ReasonFor(const std::string& number) const;
    std::string ConnectedNumber() const;
    bool AnswersAt(const std::string& number) const;
};

}  // namespace sim
