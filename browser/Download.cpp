/*
 * Asks where to save a file the page offers and has the engine write it into a hidden folder
 * beside that place, then renames it into place once it completes. It reports progress as a
 * percentage and as text, and signals its end once, with whether the file was saved. Deleting a
 * download that is still running cancels the engine's request.
 */
#include "browser/Download.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineDownloadRequest>
#include <filesystem>

#include "browser/DownloadFolder.h"
#include "browser/FileChooser.h"
#include "browser/LineTime.h"

namespace browser {
namespace {

QString ChooseTarget(const QString& suggested, QWidget* parent, const DialogRunner& run) {
    CFileChooser chooser(parent, QStringLiteral("Datei speichern"), QFileDialog::AcceptSave,
                         QFileDialog::AnyFile, CDownload::DefaultFolder());
    chooser.Dialog().selectFile(suggested);
    // A cancelled dialog returns no names, so value(0) gives an empty string, which Ask takes as
    // no download.
    return chooser.Run(run).value(0);
}

}  // namespace

QString CDownload::DefaultFolder() {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

CDownload* CDownload::Ask(QWebEngineDownloadRequest* request, QWidget* dialogParent, QObject* owner,
                          const DialogRunner& run) {
    const QString target = ChooseTarget(request->suggestedFileName(), dialogParent, run);
    if (target.isEmpty()) return nullptr;
    // Hidden, and beside the target, so that the rename never crosses file systems.
    const QFileInfo place(target);
    // QTemporaryDir replaces the trailing XXXXXX with random characters, so parallel downloads
    // into one folder never share a folder.
    QTemporaryDir folder(place.absolutePath() + QStringLiteral("/.quorbel-download-XXXXXX"));
    if (!folder.isValid()) {
        QMessageBox::warning(dialogParent, QStringLiteral("Datei speichern"),
                             QStringLiteral("In den Ordner „%1“ kann nicht geschrieben werden.")
                                 .arg(place.absolutePath()));
        return nullptr;
    }
    // The folder must outlive this function, since the engine writes into it after Ask returns.
    folder.setAutoRemove(false);
    request->setDownloadDirectory(folder.path());
    request->setDownloadFileName(place.fileName());
    // The download connects to the request's signals before accept, so it sees every state change
    // from the start.
    auto* download = new CDownload(request, target, owner);
    RemoveWhenReleased(request, folder.path());
    request->accept();
    return download;
}

CDownload::CDownload(QWebEngineDownloadRequest* request, QString target, QObject* owner)
    : QObject(owner), m_pRequest(request), m_strTarget(std::move(target)) {
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, &CDownload::Progress);
    connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, &CDownload::Progress);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this, &CDownload::OnStateChanged);
}

// A download still running when its call ends is cut off; the private
// folder goes with whatever the engine had written, once it has let go.
CDownload::~CDownload() {
    if (IsRunning()) m_pRequest->cancel();
}

// The engine's own finished flag follows the state only later.
bool CDownload::IsRunning() const {
    // Without a request the download counts as not running, so cancelling and the destructor do
    // nothing.
    if (!m_pRequest) return false;
    const auto state = m_pRequest->state();
    return state == QWebEngineDownloadRequest::DownloadRequested ||
           state == QWebEngineDownloadRequest::DownloadInProgress;
}

void CDownload::Cancel() {
    if (IsRunning()) m_pRequest->cancel();
}

int CDownload::Percent() const {
    // An unknown or zero total gives -1 rather than a division by zero.
    if (!m_pRequest || m_pRequest->totalBytes() <= 0) return -1;
    // The product stays in 64 bits; 512 of 2048 bytes gives 25.
    return static_cast<int>(100 * m_pRequest->receivedBytes() / m_pRequest->totalBytes());
}

QString CDownload::ProgressText() const {
    if (!m_pRequest) return {};
    const QLocale german(QLocale::German);
    const QString name = QFileInfo(m_strTarget).fileName();
    const qint64 received = m_pRequest->receivedBytes();
    const qint64 total = m_pRequest->totalBytes();
    // Without a total only the bytes received so far can be shown.
    if (total <= 0) {
        return QStringLiteral("%1: %2 Bytes").arg(name, german.toString(received));
    }
    return QStringLiteral("%1: %2").arg(name, BytesLeftText(received, total));
}

void CDownload::OnStateChanged() {
    // The finished flag makes Finished fire only once, however many later state changes the engine
    // reports.
    if (!m_pRequest || IsRunning() || m_bFinished) return;
    m_bFinished = true;
    // A cancelled or failed download never moves, and the short circuit skips the rename for it.
    const bool saved =
        m_pRequest->state() == QWebEngineDownloadRequest::DownloadCompleted && MoveIntoPlace();
    emit Finished(saved);
}

// rename() replaces a file of the same name in one step; the save dialog has
// asked before overwriting it.
bool CDownload::MoveIntoPlace() {
    const QString written =
        QDir(m_pRequest->downloadDirectory()).filePath(m_pRequest->downloadFileName());
    std::error_code error;
    // The error_code overload reports failure instead of throwing, so a failed rename gives false.
    std::filesystem::rename(QFile::encodeName(written).toStdString(),
                            QFile::encodeName(m_strTarget).toStdString(), error);
    return !error;
}

}  // namespace browser
