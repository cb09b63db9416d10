/*
 * Serves the test probes. The only state that changes is a bounded log of request heads and a
 * restart count, both guarded by one mutex. Record adds to the log on every request, Restart
 * raises the count, and Heads reports both. Every other handler depends only on its request, or on
 * the fixed backup text that is built once.
 */
#include "sim/ProbePages.h"

#include <algorithm>

#include "sim/FormDecoder.h"
#include "sim/PbxPages.h"

namespace sim {

const std::string& CProbePages::Backup() {
    // Built once on first use by appending numbered lines until at least kBackupBytes exist, then
    // cut to exactly 49,152 bytes, so the last line may end partway.
    static const std::string backup = [] {
        std::string text;
        for (unsigned line = 0; text.size() < kBackupBytes; ++line)
            text += "eintrag." + std::to_string(line) + "=" + std::to_string(line * 7919 % 100000) +
                    "\n";
        text.resize(kBackupBytes);
        return text;
    }();
    return backup;
}

void CProbePages::Record(const CHttpRequest& request) {
    std::lock_guard lock(m_mutex);
    m_heads.push_back(request.Head());
    // Keeps at most kKeptHeads entries by dropping the oldest, so the 33rd request pushes out the
    // first.
    if (m_heads.size() > kKeptHeads) m_heads.pop_front();
}

CHttpResponse CProbePages::Data(const CHttpRequest& request) {
    CFormDecoder::Form form;
    // A query that fails to parse is treated the same as one without groesse.
    const auto size =
        CFormDecoder::Parse(request.Query(), form) ? form.find("groesse") : form.end();
    // Limiting the value to 1 to 9 digits keeps stoul in range even for a 32-bit unsigned long;
    // the value then must not exceed kMaxDataBytes, which is 64 MiB.
    if (size == form.end() || !CFormDecoder::IsDigits(size->second, 1, 9) ||
        std::stoul(size->second) > kMaxDataBytes)
        return CPbxPages::ErrorPage(400, "Die Größe muss als groesse=N mit höchstens " +
                                             std::to_string(kMaxDataBytes) +
                                             " Bytes angegeben werden.");
    static const std::string line = "TK 2408 Messdaten 0123456789 abcdefghijklmnopqrstuvwxyz\n";
    // The same line over and over, made only as the answer goes out.
    auto lines = [](size_t offset, size_t count, std::string& out) {
        // Maps each offset onto the repeated 56-byte line: offset 100 with count 20 appends bytes
        // 44–55, then bytes 0–7 of the next copy.
        for (size_t end = offset + count; offset < end;) {
            const size_t within = offset % line.size();
            const size_t n = std::min(line.size() - within, end - offset);
            out.append(line, within, n);
            offset += n;
        }
    };
    return CHttpResponse(200, "text/plain; charset=utf-8", std::stoul(size->second), lines);
}

CHttpResponse CProbePages::Upload(const CHttpRequest& request) {
    // Answers the byte count of the received body as decimal text followed by a newline.
    return CHttpResponse(200, "text/plain; charset=utf-8",
                         std::to_string(request.Body().size()) + "\n");
}

CHttpResponse CProbePages::Heads() const {
    // Reads under the lock so Record from a concurrent request cannot change the deque during the
    // loop.
    std::lock_guard lock(m_mutex);
    std::string heads;
    for (const std::string& head : m_heads) heads += head + "\n";
    heads += "Neustart angefordert: " + std::to_string(m_nRestarts) + "\n";
    return CHttpResponse(200, "text/plain; charset=utf-8", std::move(heads));
}

CHttpResponse CProbePages::Session(const CHttpRequest& request) {
    CFormDecoder::Form form;
    const auto id = CFormDecoder::Parse(request.Query(), form) ? form.find("id") : form.end();
    // Only digits reach the page and the cookie, so the id needs no escaping and cannot add cookie
    // attributes.
    if (id == form.end() || !CFormDecoder::IsDigits(id->second, 1, 20))
        return CPbxPages::ErrorPage(400, "Die Sitzung muss als id=N angegeben werden.");
    CHttpResponse response = CHttpResponse::Html(
        200, CPbxPages::Layout("", "Sitzung", "<p>Sitzung " + id->second + "</p>\n"));
    response.AddHeader("Set-Cookie", "sitzung=" + id->second + "; Path=/");
    return response;
}

CHttpResponse CProbePages::Login(const CHttpRequest& request) {
    // admin:geheim
    if (request.Header("authorization") == "Basic YWRtaW46Z2VoZWlt")
        return CHttpResponse::Html(
            200, CPbxPages::Layout("", "Geschützter Bereich", "<p>Angemeldet als admin.</p>\n"));
    // Any other Authorization value, or none, gets 401 with a Basic challenge for kLoginRealm.
    CHttpResponse response = CHttpResponse::Html(
        401,
        CPbxPages::Layout("", "Anmeldung erforderlich",
                          "<p>Dieser Bereich der Anlage ist nur nach Anmeldung zugänglich.</p>\n"));
    response.AddHeader("WWW-Authenticate", std::string("Basic realm=\"") + kLoginRealm + "\"");
    return response;
}

CHttpResponse CProbePages::BackupFile(const CHttpRequest& request) {
    CHttpResponse response(200, "application/octet-stream", Backup());
    // Any other query, or none, keeps the framing the constructor gives.
    if (request.Query() == "art=ohne-laenge") {
        response.SetFraming(CHttpResponse::Framing::UntilClose);
    } else if (request.Query() == "art=stueckweise") {
        response.SetFraming(CHttpResponse::Framing::Chunked);
    }
    response.AddHeader("Content-Disposition",
                       std::string("attachment; filename=\"") + kBackupName + "\"");
    return response;
}

CHttpResponse CProbePages::Restart() {
    {
        // Scoped so the lock is released before the page is built; Heads reports this count.
        std::lock_guard lock(m_mutex);
        ++m_nRestarts;
    }
    return CHttpResponse::Html(
        200, CPbxPages::Layout(kRestartPath, "Neustart",
                               "<p>Die Anlage startet in 15 Sekunden neu.</p>\n"));
}

// A real PBX's pages may name the PBX by its address in its own network: a
// link, and a redirect, to 192.168.1.1. The program must not go there.
CHttpResponse CProbePages::LanLinks() {
    return CHttpResponse::Html(
        200, CPbxPages::Layout(kLanLinksPath, "Netzwerk",
                               "<div class=\"karte\"><p><a id=\"lan\" "
                               "href=\"http://192.168.1.1/anrufliste\">Anrufliste im LAN</a></p>"
                               "<p><a id=\"umleitung\" href=\"/netzwerk/umleitung\">Datum im "
                               "LAN</a></p></div>\n"));
}

CHttpResponse CProbePages::LanRedirect() {
    // Empty body; the status and Location carry the redirect.
    CHttpResponse moved = CHttpResponse::Html(302, "");
    moved.AddHeader("Location", "http://192.168.1.1/datum");
    return moved;
}

}  // namespace sim
