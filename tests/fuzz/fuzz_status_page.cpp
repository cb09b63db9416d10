// Fills the input, as the status page template's bytes, for every call
// status. Every byte of the template up to its first NUL comes out in order;
// the placeholders only add text after their tags.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "gateway/StatusPage.h"
#include "tests/fuzz/FuzzRelay.h"
#include "tests/support/BridgeStatusSeam.h"

namespace {

bool KeepsTemplate(std::string_view page, std::string_view text) {
    size_t at = 0;
    for (const char c : text) {
        at = page.find(c, at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > gateway::CStatusPage::kMaxTemplateSize) return 0;
    gateway::CIsdnBridge& bridge = fuzzsupport::Relay().Bridge();
    // No file: the template is the input.
    gateway::CStatusPage page(&bridge, {"/nonexistent/HttpStatus.html"});
    page.m_pszTemplate = std::make_unique<char[]>(size + 1);
    if (size > 0) std::memcpy(page.m_pszTemplate.get(), data, size);
    page.m_pszTemplate[size] = '\0';
    const std::string_view text(page.m_pszTemplate.get());

    // A number with the characters the page must escape.
    testsupport::CBridgeStatusSeam::SetNumber(bridge, "0301<b>&\"234'");
    for (int status = isdn::STATUS_ERROR; status <= isdn::STATUS_DISCONNECTING; ++status) {
        testsupport::CBridgeStatusSeam::SetReport(bridge, status, 0x3490);
        const auto filled = gateway::ExpandStatusPage(&page);
        if (!filled || !KeepsTemplate(*filled, text)) std::abort();
    }
    return 0;
}
