#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sim/HttpRequest.h"
#include "sim/HttpResponse.h"
#include "sim/PbxSettings.h"
#include "sim/ProbePages.h"

namespace sim {

// The PBX's configuration web application with the probe pages beside it: a
// table of paths, each with what answers it.
class CPbxSite {
public:
    using Extension = CPbxSettings::Extension;
    static constexpr size_t kExtensions = CPbxSettings::kExtensions;
    static constexpr size_t kMaxDataBytes = CProbePages::kMaxDataBytes;
    static constexpr size_t kBackupBytes = CProbePages::kBackupBytes;
    static const std::string& Backup() { return CProbePages::Backup(); }

    // cacheHeaders false: no answer carries Cache-Control.
    explicit CPbxSite(bool cacheHeaders = true);

    CHttpResponse Handle(const CHttpRequest& request);

    Extension GetExtension(size_t index) const;

private:
    using Handler = CHttpResponse (*)(CPbxSite& site, const CHttpRequest& request);
    // GET and HEAD go to read, POST to post; any other method, or one without
    // a handler, is refused with the methods that have one. A probe that
    // takes every method has all of them go to read.
    struct Route {
        std::string_view path;
        Handler read = nullptr;
        Handler post = nullptr;
        bool anyMethod = false;
    };
    static const Route kRoutes[];

    CHttpResponse Answer(const CHttpRequest& request);
    using Snapshot = CPbxSettings::Snapshot;
    template <CHttpResponse (*Page)(const Snapshot&)>
    static CHttpResponse ShowPage(CPbxSite& site, const CHttpRequest& request);
    template <CHttpResponse (*Page)(const Snapshot&, const std::string&)>
    static CHttpResponse ShowForm(CPbxSite& site, const CHttpRequest& request);
    // A form posted to a page: stored, then the page again with a notice, or
    // the error page when the form or a value in it is refused.
    template <std::optional<std::string> (CPbxSettings::*Store)(const CPbxSettings::Form&),
              CHttpResponse (*Page)(const Snapshot&, const std::string&)>
    static CHttpResponse PostForm(CPbxSite& site, const CHttpRequest& request);

    CPbxSettings m_settings;
    CProbePages m_probes;
    const bool m_bCacheHeaders;
};

}  // namespace sim
