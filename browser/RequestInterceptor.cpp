#include "browser/RequestInterceptor.h"

#include <QUrl>

namespace browser {

CRequestInterceptor::CRequestInterceptor(std::function<bool(const QUrl&)> mayReach, Watch watch,
                                         QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent),
      m_mayReach(std::move(mayReach)),
      m_watch(std::move(watch)) {}

// The engine asks on the main thread, where the pages' port is set.
void CRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    // What the page holds already (data:, blob:) crosses no network.
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("data") && scheme != QLatin1String("blob") && !m_mayReach(url)) {
        info.block(true);
        return;
    }
    // The engine's lists of preferred types run to 135 bytes for a page; a
    // PBX's web server has one kind of answer for each address anyway.
    info.setHttpHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("*/*"));
    // gzip saves more than it costs; the other codings are rarely offered by
    // small servers.
    info.setHttpHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip"));
    const auto type = info.resourceType();
    if (type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
        type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame) {
        return;
    }
    if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame && m_watch)
        m_watch(url, info.requestMethod());
    // The engine's cache reads this and goes to the network (the relay)
    // instead of a kept copy. Only pages are asked for afresh: the PBX's
    // stylesheet and images may come from the call's cache instead of
    // crossing the line again for every page.
    info.setHttpHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
}

}  // namespace browser
