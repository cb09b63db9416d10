/*
 * Answers each request by finding its path in a fixed route table and calling the handler the
 * method selects. Handle records the request head with the probes before routing. Afterwards it
 * marks HEAD answers as head-only and drops Cache-Control when the site was built without cache
 * headers. Page routes read the shared settings through a snapshot; form routes store through a
 * CPbxSettings member and then show the same page from a new snapshot.
 */
#include "sim/PbxSite.h"

#include <algorithm>
#include <iterator>

#include "sim/PbxAssets.h"
#include "sim/PbxPages.h"

namespace sim {
namespace {

constexpr const char* kSvg = "image/svg+xml";

// HEAD goes to the same read handler as GET; Handle removes the body afterwards, so no handler
// needs to know about HEAD.
bool IsRead(const std::string& method) {
    return method == "GET" || method == "HEAD";
}

// What a refusal names in its Allow header: the methods a page answers.
std::string AllowedMethods(bool read, bool post) {
    // Follows which handlers a route has; the upload probe has only post and so names just "POST".
    if (read && post) return "GET, HEAD, POST";
    return read ? "GET, HEAD" : "POST";
}

}  // namespace

// Paths are compared exactly and the first match wins. A route with only post, such as the upload
// probe, refuses GET; the restart probe has only read, so a POST to it is refused.
const CPbxSite::Route CPbxSite::kRoutes[] = {
    // The PBX's own pages.
    {"/", ShowPage<&CPbxPages::Start>},
    {"/index.html", ShowPage<&CPbxPages::Start>},
    {"/nebenstellen", ShowForm<&CPbxPages::Extensions>,
     PostForm<&CPbxSettings::StoreExtensions, &CPbxPages::Extensions>},
    {"/rufumleitung", ShowForm<&CPbxPages::Forwarding>,
     PostForm<&CPbxSettings::StoreForwarding, &CPbxPages::Forwarding>},
    {"/datum", ShowForm<&CPbxPages::DateTime>,
     PostForm<&CPbxSettings::StoreDateTime, &CPbxPages::DateTime>},
    {"/anrufliste", [](CPbxSite&, const CHttpRequest&) { return CPbxPages::CallLog(); }},
    {"/beenden", [](CPbxSite&, const CHttpRequest&) { return CPbxPages::Quit(); }},
    {"/stil.css",
     [](CPbxSite&, const CHttpRequest&) {
         return CPbxPages::Asset("text/css; charset=utf-8", CPbxAssets::StyleSheet());
     }},
    {"/bilder/logo.svg",
     [](CPbxSite&, const CHttpRequest&) { return CPbxPages::Asset(kSvg, CPbxAssets::LogoSvg()); }},
    {"/bilder/ok.svg",
     [](CPbxSite&, const CHttpRequest&) {
         return CPbxPages::Asset(kSvg, CPbxAssets::StatusOkSvg());
     }},
    {"/bilder/telefon.svg",
     [](CPbxSite&, const CHttpRequest&) { return CPbxPages::Asset(kSvg, CPbxAssets::PhoneSvg()); }},
    // Probes for tests.
    {CProbePages::kDataPath,
     [](CPbxSite&, const CHttpRequest& request) { return CProbePages::Data(request); }},
    {CHttpRequest::kUploadPath, nullptr,
     [](CPbxSite&, const CHttpRequest& request) { return CProbePages::Upload(request); }},
    {.path = CProbePages::kHeadsPath,
     .read = [](CPbxSite& site, const CHttpRequest&) { return site.m_probes.Heads(); },
     .anyMethod = true},
    {.path = CProbePages::kSessionPath,
     .read = [](CPbxSite&, const CHttpRequest& request) { return CProbePages::Session(request); },
     .anyMethod = true},
    {.path = CProbePages::kLoginPath,
     .read = [](CPbxSite&, const CHttpRequest& request) { return CProbePages::Login(request); },
     .anyMethod = true},
    {.path = CProbePages::kBackupPath,
     .read = [](CPbxSite&,
                const CHttpRequest& request) { return CProbePages::BackupFile(request); },
     .anyMethod = true},
    {CProbePages::kRestartPath,
     [](CPbxSite& site, const CHttpRequest&) { return site.m_probes.Restart(); }},
    {.path = CProbePages::kLanLinksPath,
     .read = [](CPbxSite&, const CHttpRequest&) { return CProbePages::LanLinks(); },
     .anyMethod = true},
    {.path = CProbePages::kLanRedirectPath,
     .read = [](CPbxSite&, const CHttpRequest&) { return CProbePages::LanRedirect(); },
     .anyMethod = true},
};

CPbxSite::CPbxSite(bool cacheHeaders) : m_bCacheHeaders(cacheHeaders) {}

CPbxSite::Extension CPbxSite::GetExtension(size_t index) const {
    return m_settings.GetExtension(index);
}

CHttpResponse CPbxSite::Handle(const CHttpRequest& request) {
    // Recorded before answering, so requests for unknown paths and refused methods also appear in
    // the heads list.
    m_probes.Record(request);
    CHttpResponse response = Answer(request);
    if (request.Method() == "HEAD") response.SetHeadOnly();
    if (!m_bCacheHeaders) response.SetCacheControl("");
    return response;
}

CHttpResponse CPbxSite::Answer(const CHttpRequest& request) {
    const std::string& path = request.Path();
    const auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                    [&path](const Route& r) { return r.path == path; });
    if (route == std::end(kRoutes))
        return CPbxPages::ErrorPage(404,
                                    "Die Seite „" + path + "“ gibt es in dieser Anlage nicht.");
    const std::string& method = request.Method();
    // anyMethod sends every method, POST and PUT included, to read. Otherwise GET and HEAD need a
    // read handler, so a POST to /anrufliste finds no post handler and gets NotAllowed with "GET,
    // HEAD".
    if (route->anyMethod || (IsRead(method) && route->read)) return route->read(*this, request);
    if (method == "POST" && route->post) return route->post(*this, request);
    return CPbxPages::NotAllowed(method, AllowedMethods(route->read, route->post));
}

template <CHttpResponse (*Page)(const CPbxSite::Snapshot&)>
CHttpResponse CPbxSite::ShowPage(CPbxSite& site, const CHttpRequest&) {
    // Each visit builds the page from a fresh snapshot; the request is not looked at.
    return Page(site.m_settings.Take());
}

template <CHttpResponse (*Page)(const CPbxSite::Snapshot&, const std::string&)>
CHttpResponse CPbxSite::ShowForm(CPbxSite& site, const CHttpRequest&) {
    // Passes no notice, unlike PostForm after a successful store.
    return Page(site.m_settings.Take(), "");
}

template <std::optional<std::string> (CPbxSettings::*Store)(const CPbxSettings::Form&),
          CHttpResponse (*Page)(const CPbxSite::Snapshot&, const std::string&)>
CHttpResponse CPbxSite::PostForm(CPbxSite& site, const CHttpRequest& request) {
    const std::string type = request.Header("content-type");
    // rfind at position 0 tests for a prefix, so a type that carries parameters such as ";
    // charset=UTF-8" is still accepted.
    if (type.rfind("application/x-www-form-urlencoded", 0) != 0)
        return CPbxPages::ErrorPage(
            400, "Formulardaten werden nur als application/x-www-form-urlencoded angenommen.");
    CFormDecoder::Form form;
    // A body that does not decode is refused before any store is attempted.
    if (!CFormDecoder::Parse(request.Body(), form))
        return CPbxPages::ErrorPage(400, "Die Formulardaten sind fehlerhaft kodiert.");
    // Calls the store through the member pointer; a refusal text becomes the 400 page, and the
    // settings stay unchanged.
    if (auto refused = (site.m_settings.*Store)(form)) return CPbxPages::ErrorPage(400, *refused);
    // The snapshot is taken after the store has released its lock, so the page shows the stored
    // values and any change another request made in between.
    return Page(site.m_settings.Take(), CPbxPages::kNoticeSaved);
}

}  // namespace sim
