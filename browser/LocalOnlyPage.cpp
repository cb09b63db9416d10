#include "browser/LocalOnlyPage.h"

#include <QDialog>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "browser/FileChooser.h"
#include "browser/OutsideAddress.h"
#include "browser/PageCloseDetector.h"
#include "res/OwnAddress.h"

namespace browser {

CLocalOnlyPage::CLocalOnlyPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    scripts().insert(PageCloseScript());
}

void CLocalOnlyPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel /*level*/,
                                              const QString& message, int /*lineNumber*/,
                                              const QString& /*sourceID*/) {
    // Anything else a page writes to its console is of no interest: the
    // program keeps no log.
    if (IsPageCloseMessage(message)) emit windowCloseRequested();
}

bool CLocalOnlyPage::IsOwnAddress(const QUrl& url, unsigned port) {
    if (port == 0 || !url.isValid()) return false;
    if (url.scheme() != QLatin1String("http")) return false;
    // User names or passwords in the address would travel to the PBX unasked.
    if (!url.userInfo().isEmpty()) return false;
    if (!res::IsOwnHostName(url.host().toStdString())) return false;
    // No port means 80, which the system never hands out to our listener.
    return url.port(80) == static_cast<int>(port);
}

bool CLocalOnlyPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                             bool isMainFrame) {
    if (IsOwnAddress(url, m_nPort)) {
        if (isMainFrame && (type == NavigationTypeLinkClicked || type == NavigationTypeTyped ||
                            type == NavigationTypeBackForward))
            emit OwnNavigation();
        return true;
    }
    // Frames the page makes for itself (about:blank, data:) are no
    // address the user would want to hear of.
    if (IsWebAddress(url)) emit NavigationRefused(url);
    return false;
}

QWebEnginePage* CLocalOnlyPage::createWindow(WebWindowType /*type*/) {
    return m_windowFactory ? m_windowFactory() : nullptr;
}

int CLocalOnlyPage::RunDialog(QDialog& dialog) {
    return m_runDialog ? m_runDialog(dialog) : int(QDialog::Rejected);
}

// A page that no view shows any more (its call has ended) asks over no window.
QWidget* CLocalOnlyPage::DialogParent() const {
    QWebEngineView* view = QWebEngineView::forPage(this);
    return view ? view->window() : nullptr;
}

void CLocalOnlyPage::javaScriptAlert(const QUrl& /*securityOrigin*/, const QString& msg) {
    QMessageBox box(QMessageBox::Information, title(), msg, QMessageBox::Ok, DialogParent());
    box.setTextFormat(Qt::PlainText);
    RunDialog(box);
}

// The leave-page question comes here too. Cancelled, it keeps a page that no
// view shows any more once the call has ended, which holds nothing back.
bool CLocalOnlyPage::javaScriptConfirm(const QUrl& /*securityOrigin*/, const QString& msg) {
    QMessageBox box(QMessageBox::Question, title(), msg, QMessageBox::Ok | QMessageBox::Cancel,
                    DialogParent());
    box.setTextFormat(Qt::PlainText);
    return RunDialog(box) == QMessageBox::Ok;
}

bool CLocalOnlyPage::javaScriptPrompt(const QUrl& /*securityOrigin*/, const QString& msg,
                                      const QString& defaultValue, QString* result) {
    QInputDialog dialog(DialogParent());
    dialog.setWindowTitle(title());
    dialog.setLabelText(msg);
    dialog.setTextValue(defaultValue);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    if (result) *result = dialog.textValue();
    return true;
}

QStringList CLocalOnlyPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                        const QStringList& /*acceptedMimeTypes*/) {
    const auto fileMode =
        mode == FileSelectOpenMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile;
    CFileChooser chooser(DialogParent(), QStringLiteral("Datei öffnen"), QFileDialog::AcceptOpen,
                         fileMode, QDir::homePath());
    if (!oldFiles.isEmpty()) chooser.Dialog().selectFile(oldFiles.constFirst());
    return chooser.Run([this](QDialog& dialog) { return RunDialog(dialog); });
}

}  // namespace browser
