#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "sim/HttpRequest.h"
#include "sim/HttpResponse.h"

namespace sim {

// Pages that tests and benchmarks use to probe the line and the browser. The
// PBX's own application has none of them.
class CProbePages {
public:
    // Pages for measuring the line end to end: "/daten?groesse=N" answers N
    // bytes of text, a POST to "/empfang" answers with the size of its body.
    static constexpr const char* kDataPath = "/daten";
    static constexpr size_t kMaxDataBytes = 64 * 1024 * 1024;
    // Pages for checking what a browser sends: "/sitzung?id=X" sets the
    // session cookie sitzung=X, "/anfragen" lists the heads of the last
    // requests the site received, oldest first, itself included.
    static constexpr const char* kSessionPath = "/sitzung";
    static constexpr const char* kHeadsPath = "/anfragen";
    static constexpr size_t kKeptHeads = 32;
    // "/geschuetzt" asks for HTTP Basic login (user admin, password geheim)
    // in the realm below; "/sicherung" is a configuration backup that the
    // browser saves as a file, with its length, or with "?art=ohne-laenge"
    // ended only by the close, or with "?art=stueckweise" in chunks.
    static constexpr const char* kLoginPath = "/geschuetzt";
    static constexpr const char* kLoginRealm = "TK 2408 Fernwartung";
    static constexpr const char* kBackupPath = "/sicherung";
    static constexpr const char* kBackupName = "tk2408-sicherung.cfg";
    static constexpr size_t kBackupBytes = 48 * 1024;
    // Pages that name the PBX by its address in its own network.
    static constexpr const char* kLanLinksPath = "/netzwerk";
    static constexpr const char* kLanRedirectPath = "/netzwerk/umleitung";
    // A page that acts on a plain GET, as a PBX's restart link does; the
    // heads page ends with how often it was asked for.
    static constexpr const char* kRestartPath = "/neustart";

    // The backup's contents, the same every time.
    static const std::string& Backup();

    // Keeps the head of a request the site received, for the heads page.
    void Record(const CHttpRequest& request);

    static CHttpResponse Data(const CHttpRequest& request);
    static CHttpResponse Upload(const CHttpRequest& request);
    CHttpResponse Heads() const;
    static CHttpResponse Session(const CHttpRequest& request);
    static CHttpResponse Login(const CHttpRequest& request);
    static CHttpResponse BackupFile(const CHttpRequest& request);
    CHttpResponse Restart();
    static CHttpResponse LanLinks();
    static CHttpResponse LanRedirect();

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_heads;
    unsigned m_nRestarts = 0;
};

}  // namespace sim
