#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace app {

// Shapes every request of the view's profile before it leaves. Pages are
// never answered from a kept copy: the program's addresses show the status
// page, or through the relay the pages of whichever PBX was dialled, so a
// kept copy of a page is always suspect. And the request heads stay short:
// each of their bytes crosses the ISDN line before the answer can start.
class CRequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

}  // namespace app
