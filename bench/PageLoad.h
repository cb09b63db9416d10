#pragma once

#include <QUrl>
#include <memory>

class QCoreApplication;
class QWebEngineProfile;

namespace bench {

// The application object a browser engine needs, on an offscreen display.
std::unique_ptr<QCoreApplication> MakeBrowserApplication(int& argc, char** argv);

// Loads URLs in a browser page with the profile of one call of the program's
// view and without page icons, as the view does: pages afresh, resources
// from the call's memory cache where their answers allow it. Load gives the
// seconds from loadStarted to loadFinished, or a negative value when the
// load failed or took longer than boundMs.
// A profile kept from an earlier call to the same number may be handed in,
// as the view takes one up on a redial; TakeProfile ends the pages and gives
// the profile back for keeping; no page loads after it.
class CPageLoad {
public:
    explicit CPageLoad(std::unique_ptr<QWebEngineProfile> kept = {});
    ~CPageLoad();
    CPageLoad(const CPageLoad&) = delete;
    CPageLoad& operator=(const CPageLoad&) = delete;

    double Load(const QUrl& url, int boundMs = 300000);
    std::unique_ptr<QWebEngineProfile> TakeProfile();

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};

}  // namespace bench
