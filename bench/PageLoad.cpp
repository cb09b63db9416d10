/*
 * Times page loads in a Qt WebEngine page. MakeBrowserApplication prepares an offscreen Qt
 * application for it. CPageLoad owns an Engine that holds a profile and a page built on it. Load
 * runs a nested event loop until the page finishes or a timer fires. TakeProfile destroys the page
 * and hands out the profile, after which Load returns -1.
 */
#include "bench/PageLoad.h"

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cstdlib>

#include "browser/CallProfile.h"

namespace bench {

std::unique_ptr<QCoreApplication> MakeBrowserApplication(int& argc, char** argv) {
    // The final 0 keeps any value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    // The engine's sandbox refuses to start for root.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return std::make_unique<QApplication>(argc, argv);
}

// The profile must outlive its page: members are destroyed in reverse order.
struct CPageLoad::Engine {
    // An empty kept pointer gets a fresh call profile that admits every URL.
    explicit Engine(std::unique_ptr<QWebEngineProfile> kept)
        : profile(kept ? std::move(kept)
                       // The benchmark's pages come from its own loopback servers only.
                       : browser::MakeCallProfile([](const QUrl&) { return true; })),
          page(std::make_unique<QWebEnginePage>(profile.get())) {}
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWebEnginePage> page;
};

CPageLoad::CPageLoad(std::unique_ptr<QWebEngineProfile> kept)
    : m_engine(std::make_unique<Engine>(std::move(kept))) {
    m_engine->page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
}

std::unique_ptr<QWebEngineProfile> CPageLoad::TakeProfile() {
    // The page goes first, so the profile is never freed while a page still uses it.
    m_engine->page.reset();
    return std::move(m_engine->profile);
}

CPageLoad::~CPageLoad() = default;

double CPageLoad::Load(const QUrl& url, int boundMs) {
    if (!m_engine->page) return -1;
    QEventLoop loop;
    QElapsedTimer timer;
    double seconds = -1;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Timing starts at loadStarted, not at the load call.
    const auto started = QObject::connect(m_engine->page.get(), &QWebEnginePage::loadStarted, &loop,
                                          [&timer] { timer.start(); });
    const auto finished =
        QObject::connect(m_engine->page.get(), &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
            // For example, 1.5e9 ns gives 1.5 s. A failed load keeps -1.
            if (ok && timer.isValid()) seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            loop.quit();
        });
    // If boundMs passes first, the loop quits with seconds still -1.
    bound.start(boundMs);
    m_engine->page->load(url);
    loop.exec();
    // Without this, later loads would call lambdas that refer to this call's dead locals.
    QObject::disconnect(started);
    QObject::disconnect(finished);
    return seconds;
}

}  // namespace bench
