#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "browser/DialogRunner.h"

class QWebEngineDownloadRequest;
class QWidget;

namespace browser {

// A file that a PBX's page hands over (a configuration backup, say), saved
// where the user says. The engine writes it into a private folder next to
// the chosen place, on the same file system, and the whole file is renamed
// into place only when it is complete: a cancelled download, or one that
// the end of the call cuts off, leaves nothing where the user looks. The
// folder goes once the engine has let go of it (DownloadFolder.h).
class CDownload : public QObject {
    Q_OBJECT
public:
    // Asks where to save, in the user's download folder to begin with.
    // Null when the user declines; the engine then drops the download.
    static CDownload* Ask(QWebEngineDownloadRequest* request, QWidget* dialogParent, QObject* owner,
                          const DialogRunner& run);
    ~CDownload() override;

    const QString& Target() const { return m_strTarget; }
    bool IsRunning() const;
    // Percent done, or -1 while the size is unknown.
    int Percent() const;
    // Name, bytes so far and the time left at the line's rate.
    QString ProgressText() const;
    void Cancel();

    // The folder the save dialog opens in.
    static QString DefaultFolder();

signals:
    void Progress();
    // saved: the file lies complete at Target().
    void Finished(bool saved);

private:
    CDownload(QWebEngineDownloadRequest* request, QString target, QObject* owner);
    void OnStateChanged();
    bool MoveIntoPlace();

    QPointer<QWebEngineDownloadRequest> m_pRequest;  // owned by the engine
    QString m_strTarget;
    bool m_bFinished = false;
};

}  // namespace browser
