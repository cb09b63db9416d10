#include "app/OwnAddressInterceptor.h"

#include "app/LocalOnlyPage.h"

namespace app {

COwnAddressInterceptor::COwnAddressInterceptor(CLocalOnlyPage* page)
    : QWebEngineUrlRequestInterceptor(page), m_pPage(page) {}

// The engine asks on the main thread, where the page's port is set.
void COwnAddressInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    // What the page holds already (data:, blob:) crosses no network.
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob")) return;
    if (!CLocalOnlyPage::IsOwnAddress(url, m_pPage->OwnPort())) info.block(true);
}

}  // namespace app
