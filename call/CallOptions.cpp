/*
 * Parses quorbel-call's arguments from left to right up to the first "--". Options may come before
 * or after the single number; everything after "--" is the command and its arguments, kept
 * unparsed. Every failure leaves a German sentence in error and returns nothing. --help and
 * --version return as soon as they are seen, before any other check.
 */
#include "call/CallOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "res/NumberLimit.h"

namespace call {
namespace {

// Whole and decimal seconds ("30", "2.5"); nothing for anything else.
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    // The fixed format accepts "30" and "2.5" but stops at an exponent, so "1e3" leaves ptr short
    // of end and is refused. A leading "+" does not parse; "-1" parses and is refused by the
    // bound.
    const auto [ptr, ec] = std::from_chars(text.data(), end, seconds, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > kMaxTimeoutSeconds)
        return std::nullopt;
    // Rounding up keeps every positive value above zero milliseconds: 0.0001 gives 1 ms, and 2.5
    // gives 2500 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

// "--name VALUE" or "--name=VALUE"; moves i past what it took.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, size_t& i,
                                       const std::string& name, std::string& error) {
    const std::string& arg = args[i];
    // "--msn=123" yields "123", and "--msn=" yields an empty value.
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    // A separate value is whatever argument follows, even "--". "--msn -- x" therefore takes "--"
    // as the MSN, which then fails as a number.
    if (i + 1 >= args.size()) {
        error = name + " braucht einen Wert.";
        return std::nullopt;
    }
    // The increment makes the loop's ++i step past the value as well.
    return args[++i];
}

bool Named(const std::string& arg, const std::string& name) {
    // Matches "--msn" and "--msn=…" but not a longer name such as "--msnx".
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

}  // namespace

bool IsDialString(const std::string& text) {
    // The error texts below state 24, but the bound used here is res::kMaxNumberChars.
    return !text.empty() && text.size() <= static_cast<size_t>(res::kMaxNumberChars) &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; });
}

std::optional<CallOptions> ParseCallOptions(const std::vector<std::string>& args,
                                            std::string& error) {
    CallOptions options;
    size_t i = 0;
    // The loop leaves i on the first "--", or at args.size() when there is none.
    for (; i < args.size() && args[i] != "--"; ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        if (arg == "--version") {
            options.version = true;
            return options;
        }
        if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (Named(arg, "--msn")) {
            const auto msn = OptionValue(args, i, "--msn", error);
            if (!msn) return std::nullopt;
            // An empty MSN passes; any other must be a dial string.
            if (!msn->empty() && !IsDialString(*msn)) {
                error =
                    "Die MSN \"" + *msn + "\" ist keine Rufnummer (bis zu 24 Ziffern, * und #).";
                return std::nullopt;
            }
            options.msn = *msn;
        } else if (Named(arg, "--timeout")) {
            const auto value = OptionValue(args, i, "--timeout", error);
            if (!value) return std::nullopt;
            options.timeout = ParseSeconds(*value);
            if (!options.timeout) {
                error = "--timeout erwartet Sekunden über 0, zum Beispiel 300 oder 2.5, nicht \"" +
                        *value + "\".";
                return std::nullopt;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "Unbekannte Option \"" + arg + "\".";
            return std::nullopt;
        } else if (options.number.empty()) {
            if (!IsDialString(arg)) {
                error = "\"" + arg + "\" ist keine Rufnummer (bis zu 24 Ziffern, * und #).";
                return std::nullopt;
            }
            options.number = arg;
        } else {
            error = "Nach der Rufnummer fehlt \"--\" vor dem Befehl.";
            return std::nullopt;
        }
    }
    if (options.number.empty()) {
        error = "Die Rufnummer fehlt.";
        return std::nullopt;
    }
    // No "--" was found, even though a number was given.
    if (i >= args.size()) {
        error = "Vor dem Befehl fehlt \"--\".";
        return std::nullopt;
    }
    if (i + 1 >= args.size()) {
        error = "Der Befehl nach \"--\" fehlt.";
        return std::nullopt;
    }
    // The command starts after the first "--"; any later "--" belongs to it.
    options.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    // An empty command name, as in `-- ""`, is refused here.
    if (options.command.front().empty()) {
        error = "Der Befehl nach \"--\" ist leer.";
        return std::nullopt;
    }
    return options;
}

std::string UsageText() {
    return "Aufruf: quorbel-call [--msn MSN] [--timeout SEKUNDEN] [--quiet] RUFNUMMER -- BEFEHL "
           "[ARGUMENT...]\n"
           "Wählt RUFNUMMER, startet BEFEHL, sobald die Verbindung steht, und legt auf, wenn er\n"
           "endet. BEFEHL erreicht die Anlage über QUORBEL_URL; {url} in einem ARGUMENT wird\n"
           "durch dieselbe Adresse ersetzt.\n"
           "  --msn MSN          eigene MSN (sonst die gespeicherte des Programms)\n"
           "  --timeout SEKUNDEN  Höchstdauer für Wahl und Befehl zusammen (Status 124)\n"
           "  --quiet            keine Fortschrittszeilen auf stderr\n"
           "  --help, --version\n";
}

}  // namespace call
