#include "gateway/RequestStream.h"

#include <algorithm>
#include <optional>

#include "res/OwnAddress.h"
#include "res/TextCompare.h"

namespace gateway {
namespace {

using res::EqualsIgnoringCase;

constexpr std::string_view kHeadEnd = "\r\n\r\n";

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The headers that decide; each may appear at most once (Content-Length
// more often only with the same value).
struct Head {
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> fetchSite;
    std::optional<std::string_view> contentLength;
    bool chunked = false;
};

bool Keep(std::optional<std::string_view>& field, std::string_view value) {
    if (field && *field != value) return false;
    field = value;
    return true;
}

bool TakeField(Head& head, std::string_view name, std::string_view value) {
    if (EqualsIgnoringCase(name, "Host")) return !head.host && Keep(head.host, value);
    if (EqualsIgnoringCase(name, "Origin")) return !head.origin && Keep(head.origin, value);
    if (EqualsIgnoringCase(name, "Sec-Fetch-Site")) {
        return !head.fetchSite && Keep(head.fetchSite, value);
    }
    if (EqualsIgnoringCase(name, "Content-Length")) return Keep(head.contentLength, value);
    if (EqualsIgnoringCase(name, "Transfer-Encoding")) head.chunked = true;
    return true;
}

// Splits the head into its fields. A lone CR or LF, or a folded line, could
// make another parser see a field this one does not: such a head is refused.
std::optional<Head> ParseHead(std::string_view text) {
    Head head;
    text.remove_suffix(kHeadEnd.size());
    const size_t firstEnd = text.find("\r\n");
    if (firstEnd == 0) return std::nullopt;
    std::string_view rest =
        firstEnd == std::string_view::npos ? std::string_view{} : text.substr(firstEnd + 2);
    const std::string_view requestLine = text.substr(0, firstEnd);
    if (requestLine.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    while (!rest.empty()) {
        const size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        if (line.empty() || line.front() == ' ' || line.front() == '\t' ||
            line.find_first_of("\r\n") != std::string_view::npos) {
            return std::nullopt;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        if (!TakeField(head, line.substr(0, colon), Trim(line.substr(colon + 1)))) {
            return std::nullopt;
        }
    }
    return head;
}

bool IsListener(std::string_view value, std::string_view prefix, unsigned port) {
    const std::string suffix = ":" + std::to_string(port);
    for (const std::string_view host : res::kOwnHostNames) {
        if (EqualsIgnoringCase(value, std::string(prefix) + std::string(host) + suffix)) {
            return true;
        }
    }
    return false;
}

std::optional<uint64_t> BodyLength(const Head& head) {
    // The PBX takes no chunked bodies and answers such a request at once;
    // what follows its head is then looked at as the next head.
    if (!head.contentLength || head.chunked) return uint64_t{0};
    const std::string_view digits = *head.contentLength;
    if (digits.empty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    uint64_t length = 0;
    for (const char c : digits) length = length * 10 + static_cast<uint64_t>(c - '0');
    return length;
}

}  // namespace

bool IsOwnPageHead(std::string_view text, unsigned port, uint64_t& bodyLength) {
    if (text.size() < kHeadEnd.size() || text.substr(text.size() - kHeadEnd.size()) != kHeadEnd) {
        return false;
    }
    const std::optional<Head> head = ParseHead(text);
    if (!head || !head->host || !IsListener(*head->host, "", port)) return false;
    // A page of another site that reaches the listener (by a name that now
    // points here, or by a plain link or form) shows in these two.
    if (head->origin && !IsListener(*head->origin, "http://", port)) return false;
    if (head->fetchSite && !EqualsIgnoringCase(*head->fetchSite, "same-origin") &&
        !EqualsIgnoringCase(*head->fetchSite, "none")) {
        return false;
    }
    const std::optional<uint64_t> length = BodyLength(*head);
    if (!length) return false;
    bodyLength = *length;
    return true;
}

std::string WithConnectionClose(std::string_view head) {
    std::string result;
    result.reserve(head.size() + 19);
    size_t start = 0;
    // The request line, then each field line up to the empty one.
    for (size_t end = head.find("\r\n"); end != std::string_view::npos && end > start;
         start = end + 2, end = head.find("\r\n", start)) {
        const std::string_view line = head.substr(start, end - start);
        const std::string_view name = line.substr(0, line.find(':'));
        if (start > 0 &&
            (EqualsIgnoringCase(name, "Connection") || EqualsIgnoringCase(name, "Keep-Alive"))) {
            continue;
        }
        result.append(line);
        result.append("\r\n");
    }
    result.append("Connection: close\r\n\r\n");
    return result;
}

CRequestStream::Result CRequestStream::Feed(std::string_view bytes, std::string& pass) {
    while (!bytes.empty() && !m_bRefused) {
        if (m_nBodyLeft > 0) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(m_nBodyLeft, bytes.size()));
            pass.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            m_nBodyLeft -= take;
            m_nPassed += take;
            continue;
        }
        // Only the new bytes can complete the head: look from just before them.
        const size_t searchFrom = m_head.size() >= 3 ? m_head.size() - 3 : 0;
        const size_t room = kMaxHeadBytes - m_head.size();
        m_head.append(bytes.substr(0, std::min(room, bytes.size())));
        const size_t end = m_head.find(kHeadEnd, searchFrom);
        if (end == std::string::npos) {
            if (m_head.size() >= kMaxHeadBytes) m_bRefused = true;
            break;
        }
        const size_t headSize = end + kHeadEnd.size();
        const size_t fromBytes = headSize - (m_head.size() - std::min(room, bytes.size()));
        m_head.resize(headSize);
        uint64_t body = 0;
        if (!IsOwnPageHead(m_head, m_nPort, body)) {
            m_bRefused = true;
            break;
        }
        const std::string relayed = WithConnectionClose(m_head);
        pass.append(relayed);
        m_head.clear();
        m_nPassed += relayed.size();
        m_nBodyStart = m_nPassed;
        m_nBodyLength = body;
        m_nBodyLeft = body;
        ++m_nHeadsPassed;
        bytes.remove_prefix(fromBytes);
    }
    return m_bRefused ? Result::Refused : Result::Pass;
}

}  // namespace gateway
