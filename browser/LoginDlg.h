#pragma once

#include <QDialog>

#include "browser/DialogRunner.h"

class QAuthenticator;
class QLineEdit;

namespace browser {

// Asks for user name and password when a PBX's page wants an HTTP login
// (Basic or Digest), naming the realm the server gave. What is typed goes to
// the browser engine alone, which keeps it in the call's profile: it is
// never written anywhere, and it goes with the profile when the call ends.
class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    CLoginDlg(const QString& realm, QWidget* parent);

    QString User() const;
    QString Password() const;

    // Fills the authenticator from the dialog, or leaves the login refused
    // on Cancel: the engine then shows the server's own answer and does not
    // ask again.
    static void Ask(QWidget* parent, QAuthenticator* authenticator, const DialogRunner& run);

private:
    QLineEdit* m_pUser;      // owned through the Qt parent
    QLineEdit* m_pPassword;  // owned through the Qt parent
};

}  // namespace browser
