#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include <functional>

namespace browser {

// Shapes every request of the view's profile before it leaves. Pages are
// never answered from a kept copy: the program's addresses show the status
// page, or through the relay the pages of whichever PBX was dialled, so a
// kept copy of a page is always suspect. And the request heads stay short:
// each of their bytes crosses the ISDN line before the answer can start.
//
// It also stops every request that would go anywhere but the local
// listener: a page's images, scripts, frames and fetches are no navigations,
// so the page's own check never sees them. That check lives here and not in
// an interceptor of the page, because the engine skips a page's interceptor
// for any request the profile's interceptor has changed, which is all of them.
class CRequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // Hears every top-level request with its method.
    using Watch = std::function<void(const QUrl&, const QByteArray&)>;
    CRequestInterceptor(std::function<bool(const QUrl&)> mayReach, Watch watch, QObject* parent);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    std::function<bool(const QUrl&)> m_mayReach;
    Watch m_watch;
};

}  // namespace browser
