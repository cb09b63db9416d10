/*
 * Builds the listener's own URLs from string-table templates with the port filled in, and tells
 * whether a host is one of the listener's own names, comparing case-insensitively against
 * kOwnHostNames.
 */
#include "res/OwnAddress.h"

#include <algorithm>

#include "res/Resource.h"
#include "res/StringTable.h"
#include "res/TextCompare.h"

namespace res {
namespace {

// The table's URL entries carry one "%d" for the port.
std::string WithPort(unsigned id, unsigned port) {
    std::string text = LoadString(id);
    // Only the first "%d" is replaced; a text without one comes back exactly as loaded.
    const size_t slot = text.find("%d");
    if (slot != std::string::npos) text.replace(slot, 2, std::to_string(port));
    return text;
}

}  // namespace

bool IsOwnHostName(std::string_view host) {
    return std::any_of(kOwnHostNames.begin(), kOwnHostNames.end(),
                       [host](std::string_view own) { return EqualsIgnoringCase(host, own); });
}

std::string RelayRootUrl(unsigned port) {
    return WithPort(IDS_URL_RELAY_ROOT, port);
}

std::string StatusPageUrl(unsigned port) {
    return WithPort(IDS_URL_STATUS_PAGE, port);
}

std::string WithSlashes(std::string url) {
    const size_t scheme = url.find(':');
    if (scheme == std::string::npos) return url;
    for (size_t i = scheme + 1; i < url.size() && (url[i] == '\\' || url[i] == '/'); ++i) {
        url[i] = '/';
    }
    return url;
}

}  // namespace res
