/*
 * Parses the simulator's command line into CSimOptions. Each option name maps either to a flag
 * function that needs no value (Flags) or to a Setter (ValueOptions). A Setter parses the text,
 * writes one field and returns false on a bad value. Parse walks the arguments, splits
 * "--name=value", and looks the name up in those tables in that order. The tables are
 * function-local statics built on first use. kOutcomes supplies the defaults both for the
 * constructor's outcomes list and for the help text, and its index ties each "--...-number" option
 * to the same entry of outcomes.
 */
#include "sim/SimOptions.h"

#include <array>
#include <charconv>
#include <functional>
#include <map>

namespace sim {
namespace {

// A block of this length still fits one frame of the remote-CAPI stream.
constexpr uint64_t kMaxOversizedBlock = 4000;

// One row of kOutcomes: the option's name, the number dialled by default, the cause the network
// answers with, and the help line.
struct OutcomeOption {
    const char* name;
    const char* defaultNumber;
    uint16_t reason;
    const char* help;
};

// Causes as the public network reports them (0x34xx: Q.850 cause | 0x80).
constexpr std::array<OutcomeOption, 8> kOutcomes{{
    {"--busy-number", "0301111", 0x3491, "busy (0x3491)"},
    {"--no-answer-number", "0302222", 0x3492, "no answer (0x3492)"},
    {"--rejected-number", "0303333", 0x3495, "call rejected (0x3495)"},
    {"--changed-number", "0304444", 0x3496, "number changed (0x3496)"},
    {"--invalid-number", "0305555", 0x349C, "invalid number format (0x349C)"},
    {"--unsubscribed-number", "0306666", 0x34D8, "service not subscribed (0x34D8)"},
    {"--unknown-number", "0307777", 0x3483, "unknown number (0x3483; also any other number)"},
    {"--no-channel-number", "0308888", 0x34A2, "no channel available (0x34A2)"},
}};

// Step names as written on the command line. CallStep::None has no name, so it can only be the
// default.
const std::map<std::string, CallStep>& Steps() {
    static const std::map<std::string, CallStep> steps{
        {"connect-conf", CallStep::ConnectConf},
        {"active", CallStep::Active},
        {"b3-conf", CallStep::B3Conf},
        {"b3-active", CallStep::B3Active},
        {"data", CallStep::Data},
    };
    return steps;
}

// Unsigned number with no sign, in base 10 or 16, and the whole text must be used. In base 16 a
// "0x"/"0X" prefix is stripped, so "0x3490" gives 0x3490. A bare "0x" is left whole (size not over
// 2) and fails on the 'x'. Values past uint64 fail through from_chars' out-of-range error, and
// values over max fail the last test, so callers can cast to narrower types.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& value, int base = 10) {
    std::string digits = text;
    if (base == 16 && digits.size() > 2 && digits[0] == '0' &&
        (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    if (digits.empty()) return false;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
    return ec == std::errc() && ptr == end && value <= max;
}

// Accepts 1 to 32 characters, each a digit, '*' or '#'.
bool IsDialString(const std::string& text) {
    if (text.empty() || text.size() > 32) return false;
    for (char c : text)
        if ((c < '0' || c > '9') && c != '*' && c != '#') return false;
    return true;
}

// Milliseconds from seconds with an optional fraction ("2", "0.25").
bool ParseSeconds(const std::string& text, uint32_t& ms) {
    const auto dot = text.find('.');
    uint64_t whole = 0;
    uint64_t frac = 0;
    const std::string wholeText = text.substr(0, dot);
    // An empty whole part, as in ".5", counts as 0. At most 86400 seconds are accepted.
    if (!ParseUnsigned(wholeText.empty() ? "0" : wholeText, 86400, whole)) return false;
    if (dot != std::string::npos) {
        std::string fracText = text.substr(dot + 1);
        if (fracText.empty() || fracText.size() > 3) return false;
        // Pads the fraction to milliseconds: "25" becomes "250", so "0.25" gives 250 ms, ".5"
        // gives 500, and "1.2345" is rejected above.
        fracText.resize(3, '0');
        if (!ParseUnsigned(fracText, 999, frac)) return false;
    }
    // At most 86400 * 1000 + 999 = 86400999, which fits in uint32.
    ms = static_cast<uint32_t>(whole * 1000 + frac);
    return true;
}

using Setter = std::function<bool(CSimOptions&, const std::string&)>;

// Builds a decimal setter for a uint32 member reached through a pointer-to-member. max keeps the
// cast lossless.
Setter Number(uint32_t CSimOptions::*field, uint64_t max) {
    return [field, max](CSimOptions& o, const std::string& v) {
        uint64_t value = 0;
        if (!ParseUnsigned(v, max, value)) return false;
        o.*field = static_cast<uint32_t>(value);
        return true;
    };
}

// Builds a hexadecimal setter for a 16-bit Info or reason field, with an optional 0x prefix and
// values up to 0xFFFF.
Setter Info(uint16_t CSimOptions::*field) {
    return [field](CSimOptions& o, const std::string& v) {
        uint64_t value = 0;
        if (!ParseUnsigned(v, 0xFFFF, value, 16)) return false;
        o.*field = static_cast<uint16_t>(value);
        return true;
    };
}

// Builds a setter that maps a step name through Steps(); any other name is a bad value.
Setter Step(CallStep CSimOptions::*field) {
    return [field](CSimOptions& o, const std::string& v) {
        const auto it = Steps().find(v);
        if (it == Steps().end()) return false;
        o.*field = it->second;
        return true;
    };
}

// The options without a value.
const std::map<std::string, void (*)(CSimOptions&)>& Flags() {
    // A value given with "=" to one of these makes Parse fail.
    static const std::map<std::string, void (*)(CSimOptions&)> flags{
        {"--withhold-data-conf", [](CSimOptions& o) { o.withholdDataConf = true; }},
        {"--verbose", [](CSimOptions& o) { o.verbose = true; }},
        {"--no-cache-headers", [](CSimOptions& o) { o.cacheHeaders = false; }},
        {"--refuse-register", [](CSimOptions& o) { o.refuseRegister = true; }},
    };
    return flags;
}

const std::map<std::string, Setter>& ValueOptions() {
    // Built once by an immediately invoked lambda, so each Setter is made only on the first
    // lookup.
    static const std::map<std::string, Setter> options = [] {
        std::map<std::string, Setter> m;
        // 0 is accepted and lets the system choose the port.
        m["--port"] = [](CSimOptions& o, const std::string& v) {
            uint64_t value = 0;
            if (!ParseUnsigned(v, 65535, value)) return false;
            o.port = static_cast<uint16_t>(value);
            return true;
        };
        // The text is stored before it is checked; on false, Parse returns nullopt and the whole
        // options object is dropped.
        m["--pbx-number"] = [](CSimOptions& o, const std::string& v) {
            o.pbxNumber = v;
            return IsDialString(v);
        };
        m["--second-pbx-number"] = [](CSimOptions& o, const std::string& v) {
            o.secondPbxNumber = v;
            return IsDialString(v);
        };
        m["--connected-number"] = [](CSimOptions& o, const std::string& v) {
            o.connectedNumber = v;
            return IsDialString(v);
        };
        m["--dial-delay"] = Number(&CSimOptions::dialDelayMs, 600000);
        m["--rate"] = [](CSimOptions& o, const std::string& v) {
            // "unlimited" is stored as 0, the field's value for no limit. Any number must lie
            // between 300 and 100000000 bit/s.
            if (v == "unlimited") {
                o.lineRate = 0;
                return true;
            }
            uint64_t value = 0;
            if (!ParseUnsigned(v, 100000000, value) || value < 300) return false;
            o.lineRate = static_cast<uint32_t>(value);
            return true;
        };
        m["--idle-clear"] = [](CSimOptions& o, const std::string& v) {
            return ParseSeconds(v, o.idleClearMs);
        };
        // PATH or PATH:BYTES; the path must be absolute, as in a request line.
        // A colon followed by anything but a count belongs to the path.
        m["--clear-after"] = [](CSimOptions& o, const std::string& v) {
            // The last colon decides: "/a:b:100" gives path "/a:b" and 100 bytes, while "/x:abc"
            // keeps the whole text as the path with 0 bytes (the whole answer). An explicit ":0"
            // counts, but it is rejected by bytes > 0.
            const size_t colon = v.rfind(':');
            uint64_t bytes = 0;
            const bool counted =
                colon != std::string::npos && ParseUnsigned(v.substr(colon + 1), 100000000, bytes);
            o.clearAfterPath = counted ? v.substr(0, colon) : v;
            o.clearAfterBytes = static_cast<uint32_t>(bytes);
            return !o.clearAfterPath.empty() && o.clearAfterPath[0] == '/' &&
                   (!counted || bytes > 0);
        };
        m["--data-conf-delay"] = Number(&CSimOptions::dataConfDelayMs, 600000);
        m["--connect-conf-info"] = Info(&CSimOptions::connectConfInfo);
        m["--connect-b3-conf-info"] = Info(&CSimOptions::connectB3ConfInfo);
        m["--disconnect-at"] = Step(&CSimOptions::disconnectAt);
        m["--disconnect-reason"] = Info(&CSimOptions::disconnectReason);
        m["--drop-at"] = Step(&CSimOptions::dropAt);
        m["--malformed-at"] = Step(&CSimOptions::malformedAt);
        m["--malformed-kind"] = [](CSimOptions& o, const std::string& v) {
            static const std::map<std::string, MalformKind> kinds{
                {"unknown-command", MalformKind::UnknownCommand},
                {"truncated", MalformKind::Truncated},
                {"bad-struct", MalformKind::BadStruct},
                {"overlong-frame", MalformKind::OverlongFrame}};
            const auto it = kinds.find(v);
            if (it == kinds.end()) return false;
            o.malformKind = it->second;
            return true;
        };
        m["--fault-block"] = [](CSimOptions& o, const std::string& v) {
            uint64_t value = 0;
            if (!ParseUnsigned(v, 1000000, value) || value == 0) return false;
            o.faultBlock = static_cast<uint32_t>(value);
            return true;
        };
        m["--oversized-block"] = [](CSimOptions& o, const std::string& v) {
            uint64_t value = 0;
            // Accepts only 2049 to 4000, so the value fits uint16 and exceeds the 2048-byte
            // maximum frame.
            if (!ParseUnsigned(v, kMaxOversizedBlock, value) || value <= 2048) return false;
            o.oversizedBlock = static_cast<uint16_t>(value);
            return true;
        };
        m["--proto"] = [](CSimOptions& o, const std::string& v) {
            // Any name other than the two leaves Rcapi stored and returns false, which makes Parse
            // fail.
            o.protocol = v == "fritzbox" ? CapiProtocol::Fritzbox : CapiProtocol::Rcapi;
            return v == "rcapi" || v == "fritzbox";
        };
        m["--web-server"] = [](CSimOptions& o, const std::string& v) {
            std::string why;
            // The host is resolved here, while the options are parsed. A resolution failure is
            // reported only as a bad value for the option.
            o.webServer = CServerAddress::Parse(v, why);
            return o.webServer.has_value();
        };
        // i is captured by value so each option writes its own outcomes[i]. This relies on the
        // constructor having pushed one entry per kOutcomes row, in the same order.
        for (size_t i = 0; i < kOutcomes.size(); ++i) {
            m[kOutcomes[i].name] = [i](CSimOptions& o, const std::string& v) {
                o.outcomes[i].number = v;
                return IsDialString(v);
            };
        }
        return m;
    }();
    return options;
}

}  // namespace

// Fills outcomes in kOutcomes order, matching the indices the "--...-number" setters use.
CSimOptions::CSimOptions() {
    for (const auto& outcome : kOutcomes)
        outcomes.push_back({outcome.defaultNumber, outcome.reason});
}

std::optional<CSimOptions> CSimOptions::Parse(const std::vector<std::string>& args,
                                              std::string& error) {
    CSimOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // "=" is split only for names starting with "--": "--port=80" gives "--port" and "80", and
        // "--port=" gives an empty value that the setter refuses.
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Help does not stop parsing, so a later bad option still makes Parse fail.
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (const auto flag = Flags().find(name); flag != Flags().end()) {
            if (value) {
                error = "option " + name + " takes no value";
                return std::nullopt;
            }
            flag->second(options);
            continue;
        }
        const auto it = ValueOptions().find(name);
        if (it == ValueOptions().end()) {
            error = "unknown option: " + name;
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return std::nullopt;
            }
            // The next argument is taken as the value even if it starts with "--", as in
            // "--pbx-number --verbose", and it is skipped as an option. An option given twice
            // keeps its last value.
            value = args[++i];
        }
        if (!it->second(options, *value)) {
            error = "bad value for " + name + ": \"" + *value + "\"";
            return std::nullopt;
        }
    }
    return options;
}

// The first outcome with that number wins, so a number repeated across outcome options gets the
// earlier row's cause. Any other dial string gives 0x3483; "12a" or "" gives 0x349C.
uint16_t CSimOptions::ReasonFor(const std::string& number) const {
    for (const auto& outcome : outcomes)
        if (outcome.number == number) return outcome.reason;
    return IsDialString(number) ? 0x3483 : 0x349C;
}

bool CSimOptions::AnswersAt(const std::string& number) const {
    // An empty second number never matches, so only a set second number adds a place where the PBX
    // answers.
    return number == pbxNumber || (!secondPbxNumber.empty() && number == secondPbxNumber);
}

std::string CSimOptions::ConnectedNumber() const {
    return connectedNumber.empty() ? pbxNumber : connectedNumber;
}

// Fixed lines come first, then one line per kOutcomes row, then the fault-injection lines.
std::string CSimOptions::HelpText() {
    std::string text =
        "Usage: quorbel-pbxsim [--port N] [options]\n"
        "Simulates a PBX reached over ISDN through a remote CAPI server (rcapi or fritzbox).\n"
        "Listens on 127.0.0.1 and prints the port as the first line on stdout.\n\n"
        "  --port N                  TCP port (default 2662; 0 lets the system choose)\n"
        "  --proto rcapi|fritzbox    protocol of libcapi20's driver to speak (default rcapi)\n"
        "  --pbx-number NUM          number at which the PBX answers (default 0301234)\n"
        "  --second-pbx-number NUM   another number at which the PBX answers (default none)\n"
        "  --connected-number NUM    connected number reported on answer (default: PBX number)\n"
        "  --dial-delay MS           time from CONNECT_REQ to the answer (default 800)\n"
        "  --rate BITS|unlimited     B-channel line rate in bit/s (default 64000)\n"
        "  --idle-clear SECONDS      far end clears the call after this idle time (default off)\n"
        "  --clear-after PATH[:N]    far end clears the call after the answer to a request\n"
        "                            whose path starts with PATH has gone to the program\n"
        "                            (or N bytes of it), as a PBX restarting\n"
        "  --web-server HOST:PORT    hand every exchange to the web server at HOST:PORT in\n"
        "                            place of the PBX's own pages, at the line rate (HOST: a\n"
        "                            name, an IPv4 address, or an IPv6 address in brackets)\n"
        "  --no-cache-headers        answers carry no Cache-Control (default: pages no-store,\n"
        "                            stylesheet and images cacheable for an hour)\n";
    for (const auto& outcome : kOutcomes) {
        std::string line = std::string("  ") + outcome.name + " NUM";
        // Pads the option column to 28 characters so the generated lines align with the fixed
        // ones; the longest, "  --unsubscribed-number NUM", is 27.
        line.resize(28, ' ');
        text += line + outcome.help + ", default " + outcome.defaultNumber + "\n";
    }
    text +=
        "  Any other called number is unknown (0x3483); one that is not a digit string\n"
        "  is of invalid format (0x349C).\n\n"
        "Fault injection (STEP: connect-conf, active, b3-conf, b3-active, data):\n"
        "  --connect-conf-info HEX   answer CONNECT_REQ with this Info (negative CONNECT_CONF)\n"
        "  --connect-b3-conf-info HEX  answer CONNECT_B3_REQ with this Info\n"
        "  --data-conf-delay MS      delay every DATA_B3_CONF\n"
        "  --withhold-data-conf      never send DATA_B3_CONF\n"
        "  --disconnect-at STEP      the network clears the call right after STEP\n"
        "  --disconnect-reason HEX   reason of that DISCONNECT_IND, and of SIGUSR1's\n"
        "                            (default 0x3490)\n"
        "  --drop-at STEP            close the application's TCP connection after STEP\n"
        "  --malformed-at STEP       send a malformed message right before STEP's message\n"
        "  --malformed-kind KIND     unknown-command (default), truncated, bad-struct,\n"
        "                            overlong-frame (a frame longer than the library's buffer)\n"
        "  --fault-block N           the data step is the N-th received data block (default 1)\n"
        "  --oversized-block LEN     the first block towards the program carries LEN bytes\n"
        "                            (2049 to 4000), more than any registration allows\n"
        "  --refuse-register         refuse every registration\n"
        "  SIGUSR1                   the network clears every call now\n\n"
        "  --verbose                 log every CAPI message on stderr\n"
        "  --help                    show this text\n";
    return text;
}

}  // namespace sim
