// Fills the input, as the status page template's bytes, for every call
// status. Every byte of the template up to its first NUL comes out in order;
// the placeholders only add text after their tags; the called number each
// HEADER placeholder inserts reads back as the number and carries no
// character that could end its text or start markup.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/StatusPage.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "tests/fuzz/FuzzRelay.h"
#include "tests/support/BridgeStatusSeam.h"

namespace {

// A number with every character the page must escape.
constexpr std::string_view kNumber = "0301<b>&\"234'";

// The text as a browser reads it, or nothing when it holds a character that
// is markup, or an "&" that starts no entity the page uses.
std::optional<std::string> Unescaped(std::string_view text) {
    constexpr struct {
        std::string_view entity;
        char c;
    } kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string plain;
    while (!text.empty()) {
        const char c = text.front();
        if (c == '<' || c == '>' || c == '"' || c == '\'') return std::nullopt;
        if (c != '&') {
            plain += c;
            text.remove_prefix(1);
            continue;
        }
        bool known = false;
        for (const auto& e : kEntities) {
            if (text.substr(0, e.entity.size()) != e.entity) continue;
            plain += e.c;
            text.remove_prefix(e.entity.size());
            known = true;
            break;
        }
        if (!known) return std::nullopt;
    }
    return plain;
}

// Each HEADER placeholder in the page is followed by the table's header text
// with the number in its slot; only that inserted number is looked at, since
// the template's own markup may hold anything.
bool NumberEscaped(std::string_view page) {
    constexpr std::string_view kTag = "<HEADER />";
    const std::string header = res::LoadString(res::IDS_PAGE_HEADER);
    const size_t slot = header.find("%s");
    const std::string_view before = std::string_view(header).substr(0, slot);
    const std::string_view after = std::string_view(header).substr(slot + 2);
    for (size_t at = page.find(kTag); at != std::string_view::npos; at = page.find(kTag, at + 1)) {
        std::string_view rest = page.substr(at + kTag.size());
        if (rest.substr(0, before.size()) != before) return false;
        rest.remove_prefix(before.size());
        const size_t end = rest.find(after);
        if (end == std::string_view::npos) return false;
        if (Unescaped(rest.substr(0, end)) != std::string(kNumber)) return false;
    }
    return true;
}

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

    testsupport::CBridgeStatusSeam::SetNumber(bridge, std::string(kNumber));
    for (int status = isdn::STATUS_ERROR; status <= isdn::STATUS_DISCONNECTING; ++status) {
        testsupport::CBridgeStatusSeam::SetReport(bridge, status, 0x3490);
        const auto filled = gateway::ExpandStatusPage(&page);
        if (!filled || !KeepsTemplate(*filled, text) || !NumberEscaped(*filled)) std::abort();
    }
    return 0;
}
