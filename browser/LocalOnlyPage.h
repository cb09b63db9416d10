#pragma once

#include <QWebEnginePage>
#include <functional>

#include "browser/DialogRunner.h"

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
    // How the page's dialogs run (script dialogs, the file chooser); without
    // a runner they are answered as cancelled.
    void SetDialogRunner(DialogRunner run) { m_runDialog = std::move(run); }

signals:
    // A navigation to another address was refused; the user should learn of it.
    void NavigationRefused(const QUrl& url);
    // The user went to another page of their own accord: a link clicked, an
    // address typed, back or forward. A form sent, a redirect, a reload or a
    // script of the page are not the user's choice of page.
    void OwnNavigation();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    int RunDialog(QDialog& dialog);
    QWidget* DialogParent() const;

    unsigned m_nPort = 0;
    WindowFactory m_windowFactory;
    DialogRunner m_runDialog;
};

}  // namespace browser
