#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// One answer of the PBX's web server. Every answer closes its connection
// (the relay carries one exchange per browser connection) and by default may
// not be cached, because the pages show the live state of the system.
class CHttpResponse {
public:
    // How the answer's end is told: by Content-Length, only by the close of
    // the connection (as small servers send generated files), or by chunks.
    enum class Framing { Length, UntilClose, Chunked };

    // Writes `count` bytes of a body starting at `offset` to `out`.
    using BodySource = std::function<void(size_t offset, size_t count, std::string& out)>;

    CHttpResponse(int status, std::string contentType, std::string body);
    // A body made piece by piece as it is sent, so that a large one is never
    // held whole.
    CHttpResponse(int status, std::string contentType, size_t bodyLength, BodySource source);

    static CHttpResponse Html(int status, std::string body);
    static std::string ReasonPhrase(int status);

    void AddHeader(std::string name, std::string value);
    // The Cache-Control value; empty sends none.
    void SetCacheControl(std::string value) { m_strCacheControl = std::move(value); }
    // Leaves the body off the wire but keeps its length (HEAD requests).
    void SetHeadOnly() { m_bHeadOnly = true; }
    // For a body held whole only; one made piece by piece keeps its length.
    void SetFraming(Framing framing);

    int Status() const { return m_nStatus; }
    std::string Serialize() const;
    // The status line and the headers, with the blank line after them.
    std::string Head() const;
    // Length of the body on the wire (0 for HEAD), and a piece of it.
    size_t WireBodyLength() const;
    void AppendBody(size_t offset, size_t count, std::string& out) const;

private:
    int m_nStatus;
    std::string m_strContentType;
    std::string m_strBody;
    size_t m_nBodyLength;
    BodySource m_Source;  // null: the body is m_strBody
    std::string m_strCacheControl = "no-store";
    std::vector<std::pair<std::string, std::string>> m_headers;
    bool m_bHeadOnly = false;
    Framing m_framing = Framing::Length;
};

}  // namespace sim
