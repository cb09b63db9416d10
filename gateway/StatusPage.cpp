#include "gateway/StatusPage.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <string_view>

#include "capi/CapiConstants.h"
#include "gateway/IsdnBridge.h"
#include "isdn/CallReasons.h"
#include "isdn/ErrText.h"
#include "platform/Format.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace gateway {
namespace {

// The number comes from the user or the command line and the texts from the
// table; none of them may turn into markup of the page.
std::string EscapeHtml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
                break;
        }
    }
    return escaped;
}

std::string HeaderText(const CIsdnBridge& bridge) {
    return platform::FormatRuntime(res::LoadString(res::IDS_PAGE_HEADER).c_str(),
                                   EscapeHtml(bridge.Number()).c_str());
}

std::string StatusText(const CIsdnBridge& bridge, const isdn::CallReport& report) {
    const std::string status = bridge.StatusText(report);
    if (report.status == isdn::STATUS_READY && report.reason == 0) {
        return platform::FormatRuntime(res::LoadString(res::IDS_PAGE_STATUS).c_str(),
                                       EscapeHtml(status).c_str());
    }
    const std::string reasonText = isdn::CErrText().GetReasonText(report.reason);
    return platform::FormatRuntime(res::LoadString(res::IDS_PAGE_STATUS_REASON).c_str(),
                                   EscapeHtml(status).c_str(), EscapeHtml(reasonText).c_str());
}

// Why a dial could not start, by the class of the CAPI info: registration
// (libcapi20 gives 0x1008 whether the server is unreachable or refuses), the
// exchange of messages (the CONNECT_REQ could not be put), or a
// CONNECT_CONF that refused the request. Reasons of a DISCONNECT_IND (0x33xx,
// 0x34xx) end a call that was dialled and need no help.
std::string DialInfoText(uint16_t info) {
    const unsigned infoClass = info & 0xFF00u;
    if (infoClass == 0x1000u || info == capi::Info::NotInstalled)
        return res::LoadString(res::IDS_INFO_DIAL_REGISTER);
    if (infoClass == 0x1100u) return res::LoadString(res::IDS_INFO_DIAL_PUT);
    if (infoClass == 0x2000u || infoClass == 0x3000u)
        return res::LoadString(res::IDS_INFO_DIAL_REFUSED);
    return {};
}

// Help for the user next to the status line, which keeps its own exact
// text: why there is no CAPI, or why a call ended whose reason has no text
// of its own. Fixed texts of the table, so no escaping.
std::string InfoText(const isdn::CallReport& report) {
    if (report.status == isdn::STATUS_ERROR) return res::LoadString(res::IDS_INFO_CAPI_MISSING);
    if (report.status != isdn::STATUS_READY) return {};
    switch (report.reason) {
        case isdn::kReasonConnectionLost:
            return res::LoadString(res::IDS_INFO_CAPI_LOST);
        case isdn::kReasonProtocolError:
            return res::LoadString(res::IDS_INFO_PBX_REFUSED);
        default:
            return DialInfoText(report.reason);
    }
}

// The text inserted after a tag, or nothing when the tag is no placeholder.
std::optional<std::string> Insertion(std::string_view tag, const CIsdnBridge& bridge,
                                     const isdn::CallReport& report) {
    if (tag == "HEADER /") return HeaderText(bridge);
    if (tag == "STATUS /") return StatusText(bridge, report);
    if (tag == "INFO /") return InfoText(report);
    return std::nullopt;
}

}  // namespace

CStatusPage::CStatusPage(CIsdnBridge* bridge, const std::vector<std::string>& templatePaths)
    : m_pBridge(bridge) {
    const std::vector<std::string> paths =
        templatePaths.empty()
            ? std::vector<std::string>{res::LoadString(res::IDS_STATUS_TEMPLATE_FILE)}
            : templatePaths;
    for (const std::string& path : paths) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) continue;
        ReadTemplate(file);
        return;
    }
}

// A path may name a file or a resource compiled into the program (":/...").
void CStatusPage::ReadTemplate(QFile& file) {
    const qint64 size = file.size();
    if (size <= 0 || static_cast<uint64_t>(size) > kMaxTemplateSize) return;
    const auto length = static_cast<size_t>(size);
    auto text = std::make_unique<char[]>(length + 1);
    if (file.read(text.get(), size) != size) return;
    text[length] = '\0';
    m_pszTemplate = std::move(text);
}

std::optional<std::string> ExpandStatusPage(const CStatusPage* page) {
    if (!page || !page->m_pszTemplate || !page->m_pBridge) return std::nullopt;
    // The template is a zero-terminated text: a NUL byte in the file ends it.
    const std::string_view text(page->m_pszTemplate.get());
    // One report for the whole page: a status reported while it is made
    // shows on the next one.
    const isdn::CallReport report = page->m_pBridge->Report();
    std::string out;
    out.reserve(text.size() + 256);
    size_t tagStart = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '<') {
            tagStart = i + 1;
        } else if (text[i] == '>' && tagStart != std::string_view::npos) {
            // The mark stays until the next '<'.
            if (auto insertion =
                    Insertion(text.substr(tagStart, i - tagStart), *page->m_pBridge, report)) {
                out += *insertion;
            }
        }
    }
    return out;
}

}  // namespace gateway
