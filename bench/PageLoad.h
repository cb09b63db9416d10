#pragma once

#include <QUrl>
#include <memory>

class QCoreApplication;

namespace bench {

// The application object a browser engine needs, on an offscreen display.
std::unique_ptr<QCoreApplication> MakeBrowserApplication(int& argc, char** argv);

// Loads URLs in a browser page with the profile of one call of the program's
// view and without page icons, as the view does: pages afresh, resources
// from the call's memory cache where their answers allow it. Load gives the
// seconds from loadStarted to loadFinished, or a negative value when the
// load failed or took longer than boundMs.
class CPageLoad {
public:
    CPageLoad();
    ~CPageLoad();
    CPageLoad(const CPageLoad&) = delete;
    CPageLoad& operator=(const CPageLoad&) = delete;

    double Load(const QUrl& url, int boundMs = 300000);

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};

}  // namespace bench
