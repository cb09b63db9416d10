#pragma once

#include <string>

#include "sim/HttpResponse.h"
#include "sim/PbxSettings.h"

namespace sim {

// The HTML of the PBX's web application. Every page is made from a snapshot
// of the settings, so what one page shows was true at one moment.
class CPbxPages {
public:
    // The box above a form says this after a submission was stored.
    static constexpr const char* kNoticeSaved = "Die Einstellungen wurden gespeichert.";

    static std::string Escape(const std::string& text);
    // The frame of every page: header, navigation with `active` marked,
    // title and content.
    static std::string Layout(const std::string& active, const std::string& title,
                              const std::string& content);
    static CHttpResponse ErrorPage(int status, const std::string& detail);
    static CHttpResponse NotAllowed(const std::string& method, const std::string& allowed);
    static CHttpResponse Asset(const std::string& type, const std::string& body);

    static CHttpResponse Start(const CPbxSettings::Snapshot& settings);
    static CHttpResponse Extensions(const CPbxSettings::Snapshot& settings,
                                    const std::string& notice);
    static CHttpResponse Forwarding(const CPbxSettings::Snapshot& settings,
                                    const std::string& notice);
    static CHttpResponse DateTime(const CPbxSettings::Snapshot& settings,
                                  const std::string& notice);
    static CHttpResponse CallLog();
    static CHttpResponse Quit();
};

}  // namespace sim
