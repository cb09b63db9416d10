#pragma once

#include <QWebEnginePage>
#include <functional>

namespace browser {

// A page that goes nowhere but to the program's own local listener: every
// page the technician sees must travel through the relay, so a link or a
// script pointing elsewhere (another host, another port, another scheme) is
// refused.
//
// It also hears every page script that closes the window, whatever its
// history (PageCloseDetector.h tells how), and passes it on as
// windowCloseRequested.
class CLocalOnlyPage : public QWebEnginePage {
    Q_OBJECT
public:
    CLocalOnlyPage(QWebEngineProfile* profile, QObject* parent);

    // The port of the local listener; 0 refuses every navigation.
    void SetOwnPort(unsigned port) { m_nPort = port; }
    unsigned OwnPort() const { return m_nPort; }

    static bool IsOwnAddress(const QUrl& url, unsigned port);

    // Gives the page a window of our own for links with a target and for
    // window.open; without one they open nothing.
    using WindowFactory = std::function<QWebEnginePage*()>;
    void SetWindowFactory(WindowFactory factory) { m_windowFactory = std::move(factory); }

signals:
    // A navigation to another address was refused; the user should learn of it.
    void NavigationRefused(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    unsigned m_nPort = 0;
    WindowFactory m_windowFactory;
};

}  // namespace browser
