/*
 * Builds a login form with the server's realm shown as plain text above a user field and a
 * password field. Ask runs the form through the given runner and then either copies the typed
 * values into the engine's authenticator or, on any other outcome, replaces it with an empty one.
 */
#include "browser/LoginDlg.h"

#include <QAuthenticator>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace browser {

CLoginDlg::CLoginDlg(const QString& realm, QWidget* parent)
    : QDialog(parent), m_pUser(new QLineEdit(this)), m_pPassword(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Anmeldung"));
    // The realm is the server's text; it is shown as text, never as markup.
    auto* prompt = new QLabel(
        QStringLiteral("Die Anlage verlangt eine Anmeldung für den Bereich „%1“.").arg(realm),
        this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    m_pUser->setObjectName(QStringLiteral("user"));
    m_pPassword->setObjectName(QStringLiteral("password"));
    // The password is masked on screen, but Password() still returns it as typed.
    m_pPassword->setEchoMode(QLineEdit::Password);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Benutzername:"), m_pUser);
    fields->addRow(QStringLiteral("&Kennwort:"), m_pPassword);
    auto* buttons = new QDialogButtonBox(this);
    // Making Anmelden the default button lets Enter in either field submit the login.
    buttons->addButton(QStringLiteral("Anmelden"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

QString CLoginDlg::User() const {
    return m_pUser->text();
}

QString CLoginDlg::Password() const {
    return m_pPassword->text();
}

void CLoginDlg::Ask(QWidget* parent, QAuthenticator* authenticator, const DialogRunner& run) {
    CLoginDlg dialog(authenticator->realm(), parent);
    // Any result other than Accepted counts as cancelling, including a runner that answers
    // Rejected without showing anything.
    if (run(dialog) != QDialog::Accepted) {
        // An authenticator left as it came would send empty credentials,
        // and the server's refusal would bring the dialog back for ever.
        *authenticator = QAuthenticator();
        return;
    }
    // The values are copied as typed, so empty fields are passed on as they are.
    authenticator->setUser(dialog.User());
    authenticator->setPassword(dialog.Password());
}

}  // namespace browser
