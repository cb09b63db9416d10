#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "sim/HttpRequest.h"
#include "sim/HttpResponse.h"

namespace sim {

// The PBX's configuration web application. Its settings live in memory for
// as long as the simulator runs and are shared by every call, so a value
// stored in one call is shown in the next one, as on a real system.
class CPbxSite {
public:
    struct Extension {
        std::string number;
        std::string name;
        std::string msn;
        std::string forwardMode;  // aus, sofort, besetzt, verzoegert
        std::string forwardTarget;
    };
    static constexpr size_t kExtensions = 8;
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
    // browser saves as a file.
    static constexpr const char* kLoginPath = "/geschuetzt";
    static constexpr const char* kLoginRealm = "TK 2408 Fernwartung";
    static constexpr const char* kBackupPath = "/sicherung";
    static constexpr const char* kBackupName = "tk2408-sicherung.cfg";
    static constexpr size_t kBackupBytes = 48 * 1024;
    // The backup's contents, the same every time.
    static const std::string& Backup();

    // cacheHeaders false: no answer carries Cache-Control.
    explicit CPbxSite(bool cacheHeaders = true);

    CHttpResponse Handle(const CHttpRequest& request);
    // The answer to a request that could not be read.
    static CHttpResponse ErrorPage(int status, const std::string& detail);

    Extension GetExtension(size_t index) const;

    using Form = std::map<std::string, std::string>;
    // application/x-www-form-urlencoded; false when the coding is broken.
    static bool ParseForm(const std::string& body, Form& form);
    static std::string Escape(const std::string& text);

private:
    using Clock = std::chrono::system_clock;

    CHttpResponse Route(const CHttpRequest& request);
    static std::optional<CHttpResponse> MeasurementRoute(const CHttpRequest& request);
    std::optional<CHttpResponse> InspectionRoute(const CHttpRequest& request);
    std::optional<CHttpResponse> AccessRoute(const CHttpRequest& request);
    // Pages that point at the PBX's own address in its network.
    std::optional<CHttpResponse> LanAddressRoute(const CHttpRequest& request);
    static CHttpResponse DataPage(const std::string& query);
    CHttpResponse StartPage();
    CHttpResponse ExtensionsPage(const std::string& notice);
    CHttpResponse ForwardingPage(const std::string& notice);
    CHttpResponse DateTimePage(const std::string& notice);
    CHttpResponse CallLogPage();
    CHttpResponse QuitPage();
    CHttpResponse PostExtensions(const Form& form);
    CHttpResponse PostForwarding(const Form& form);
    CHttpResponse PostDateTime(const Form& form);
    // Validate and store a form; the error page when a value is refused.
    std::optional<CHttpResponse> StoreExtensions(const Form& form);
    std::optional<CHttpResponse> StoreForwarding(const Form& form);
    std::string Layout(const std::string& active, const std::string& title,
                       const std::string& content) const;
    std::string SystemTimeText() const;

    mutable std::mutex m_mutex;
    std::array<Extension, kExtensions> m_extensions;
    std::chrono::seconds m_clockOffset{0};
    const std::chrono::steady_clock::time_point m_started;
    unsigned m_nChanges = 0;
    const bool m_bCacheHeaders;
    std::deque<std::string> m_heads;
};

}  // namespace sim
