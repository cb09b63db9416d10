#include "app/RequestInterceptor.h"

namespace app {

void CRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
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
    // The engine's cache reads this and goes to the network (the relay)
    // instead of a kept copy. Only pages are asked for afresh: the PBX's
    // stylesheet and images may come from the call's cache instead of
    // crossing the line again for every page.
    info.setHttpHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
}

}  // namespace app
