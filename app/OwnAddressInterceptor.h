#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace app {

class CLocalOnlyPage;

// Stops every request of a page's resources (images, scripts, frames,
// fetches) that would go anywhere but the local listener. Navigations are
// refused before any request; a resource is not a navigation and would
// otherwise reach the network beside the relay.
class COwnAddressInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit COwnAddressInterceptor(CLocalOnlyPage* page);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    CLocalOnlyPage* m_pPage;  // not owned; the owner
};

}  // namespace app
