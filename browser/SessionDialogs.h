#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QDialog;

namespace browser {

// The dialogs open for the pages of one session. The engine waits inside its
// own call for the answer of a script dialog, a file chooser, a login or a
// save dialog, and the dialog's event loop runs whatever is queued meanwhile:
// the page, the profile and the download request the answer goes back into
// must stay until the dialog has returned. The session asks here whether it
// may go.
class CSessionDialogs : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs the dialog modally and gives its result; QDialog::Rejected at once
    // once the session has been cancelled.
    int Run(QDialog& dialog);
    // Closes every open dialog as cancelled; dialogs asked for later are
    // refused. For a session whose call has ended.
    void CancelAll();
    bool AnyOpen() const { return m_nOpen > 0; }
    bool Cancelled() const { return m_bCancelled; }

signals:
    // The last open dialog has returned into its caller.
    void AllReturned();

private:
    int m_nOpen = 0;
    bool m_bCancelled = false;
    std::vector<QPointer<QDialog>> m_open;
};

}  // namespace browser
