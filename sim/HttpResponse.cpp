/*
 * Builds HTTP/1.1 answers whose body is either held whole in a string or produced piece by piece
 * by a BodySource callback. Head() writes the status line and headers, and AppendBody() hands out
 * any slice of the wire body. Serialize() joins the two for callers that want the whole answer at
 * once. SetFraming can re-encode a held body as chunks before it is sent.
 */
#include "sim/HttpResponse.h"

#include <algorithm>
#include <cstdio>

namespace sim {

// The body length is taken from the moved-in body, so m_strBody must already be initialised when
// m_nBodyLength is set; the member order in the class guarantees that.
CHttpResponse::CHttpResponse(int status, std::string contentType, std::string body)
    : m_nStatus(status),
      m_strContentType(std::move(contentType)),
      m_strBody(std::move(body)),
      m_nBodyLength(m_strBody.size()) {}

// m_strBody stays empty here; AppendBody asks the source for every byte, and bodyLength is what
// Content-Length announces.
CHttpResponse::CHttpResponse(int status, std::string contentType, size_t bodyLength,
                             BodySource source)
    : m_nStatus(status),
      m_strContentType(std::move(contentType)),
      m_nBodyLength(bodyLength),
      m_Source(std::move(source)) {}

CHttpResponse CHttpResponse::Html(int status, std::string body) {
    return CHttpResponse(status, "text/html; charset=utf-8", std::move(body));
}

// Only the listed codes get their own phrase; any other status, 500 or otherwise, is labelled
// "Internal Server Error".
std::string CHttpResponse::ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 303:
            return "See Other";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        default:
            return "Internal Server Error";
    }
}

void CHttpResponse::AddHeader(std::string name, std::string value) {
    m_headers.emplace_back(std::move(name), std::move(value));
}

// Only takes effect on the first change away from Length framing and only for a held body; later
// calls and streamed bodies return unchanged.
void CHttpResponse::SetFraming(Framing framing) {
    if (m_Source || m_framing != Framing::Length) return;
    m_framing = framing;
    if (framing != Framing::Chunked) return;
    // Chunked re-encodes the body in place: a 5000-byte body becomes "1000\r\n" plus 4096 bytes
    // plus "\r\n", then "388\r\n" plus the 904 remaining bytes plus "\r\n", then the terminator.
    constexpr size_t kChunk = 4096;
    std::string chunked;
    for (size_t offset = 0; offset < m_strBody.size(); offset += kChunk) {
        const size_t count = std::min(kChunk, m_strBody.size() - offset);
        char size[20];
        std::snprintf(size, sizeof size, "%zx\r\n", count);
        chunked += size;
        chunked.append(m_strBody, offset, count);
        chunked += "\r\n";
    }
    // The last-chunk terminator is always added, so an empty body turns into just "0\r\n\r\n".
    chunked += "0\r\n\r\n";
    m_strBody = std::move(chunked);
    // From here on, the lengths AppendBody and WireBodyLength use are those of the encoded form.
    m_nBodyLength = m_strBody.size();
}

std::string CHttpResponse::Serialize() const {
    std::string out = Head();
    // Passing the full wire length makes AppendBody copy everything; for HEAD that length is 0, so
    // only the head is returned.
    AppendBody(0, WireBodyLength(), out);
    return out;
}

size_t CHttpResponse::WireBodyLength() const {
    return m_bHeadOnly ? 0 : m_nBodyLength;
}

// Clamps the request to what is left: with 100 wire bytes, offset 90 and count 50 yield 10 bytes,
// and an offset of 100 or more yields none.
void CHttpResponse::AppendBody(size_t offset, size_t count, std::string& out) const {
    if (offset >= WireBodyLength()) return;
    count = std::min(count, WireBodyLength() - offset);
    if (m_Source) {
        m_Source(offset, count, out);
    } else {
        out.append(m_strBody, offset, count);
    }
}

std::string CHttpResponse::Head() const {
    std::string out =
        "HTTP/1.1 " + std::to_string(m_nStatus) + " " + ReasonPhrase(m_nStatus) + "\r\n";
    out += "Server: TK-Web/2.4\r\n";
    out += "Content-Type: " + m_strContentType + "\r\n";
    // Content-Length is written even for HEAD answers, which keep the real length; chunked and
    // until-close answers carry no length header.
    if (m_framing == Framing::Length)
        out += "Content-Length: " + std::to_string(m_nBodyLength) + "\r\n";
    if (m_framing == Framing::Chunked) out += "Transfer-Encoding: chunked\r\n";
    if (!m_strCacheControl.empty()) out += "Cache-Control: " + m_strCacheControl + "\r\n";
    out += "Connection: close\r\n";
    // Extra headers follow the fixed ones in the order they were added.
    for (const auto& [name, value] : m_headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    return out;
}

}  // namespace sim
