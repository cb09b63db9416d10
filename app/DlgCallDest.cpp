/*
 * Builds the connect dialog: an editable drop-down of recent numbers for the called number and a
 * plain field for the own MSN. On OK it checks both lengths, copies the texts into m_strNumber and
 * m_strOwnMsn, and writes them back to the application instance. The values flow from the
 * application into the fields at construction and back only on a valid OK. Cancel leaves the
 * application untouched.
 */
#include "app/DlgCallDest.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/NumberBox.h"
#include "app/QuorbelApp.h"
#include "app/Text.h"
#include "res/Resource.h"

namespace app {
namespace {

// Wide enough for the given number of digits, so a full-length number is seen whole.
int FieldWidth(const QLineEdit* edit, int digits) {
    // The width of that many '0' characters in the field's font, plus 16 pixels of margin for the
    // frame.
    return QFontMetrics(edit->font()).horizontalAdvance(QString(digits, QLatin1Char('0'))) + 16;
}

}  // namespace

CDlgCallDest::CDlgCallDest(CRecentNumbers* recent, QWidget* parent) : QDialog(parent) {
    // Without an application instance, both fields start empty.
    if (const CQuorbelApp* app = CQuorbelApp::Instance()) {
        m_strNumber = app->m_strCallNumber;
        m_strOwnMsn = app->m_strOwnMsn;
    }
    setWindowTitle(QStringLiteral("Verbinde mit ..."));
    CreateControls(recent);
    // The texts are set only after CreateControls, since the fields exist only from then on.
    m_editNumber->setText(QString::fromStdString(m_strNumber));
    m_editOwnMsn->setText(QString::fromStdString(m_strOwnMsn));
    m_editNumber->setFocus(Qt::OtherFocusReason);
}

void CDlgCallDest::CreateControls(CRecentNumbers* recent) {
    auto* labelNumber = new QLabel(QStringLiteral("Verbinde mit Rufnummer:"), this);
    m_comboNumber = new CNumberBox(recent, this);
    // The drop-down's own editor, so the length limit and the initial text apply to what the user
    // types in the box.
    m_editNumber = m_comboNumber->lineEdit();
    // The called number is limited while typing and pasting; the own MSN only
    // when OK is pressed.
    m_editNumber->setMaxLength(kMaxChars);
    m_staticOwnMsn = new QLabel(QStringLiteral("Eigene Rufnummer:"), this);
    m_editOwnMsn = new QLineEdit(this);
    // Picking a recent entry also fills in the own MSN that went with it.
    connect(m_comboNumber, &CNumberBox::OwnMsnChosen, m_editOwnMsn, &QLineEdit::setText);
    m_buttonOk = new QPushButton(QStringLiteral("OK"), this);
    m_buttonCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_buttonOk->setDefault(true);
    // Auto-default on OK only, so Enter presses OK even while focus is in a field.
    m_buttonOk->setAutoDefault(true);
    m_buttonCancel->setAutoDefault(false);
    connect(m_buttonOk, &QPushButton::clicked, this, &CDlgCallDest::OnOK);
    connect(m_buttonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Four digits of room beyond the limit, so a full-length number is never clipped.
    m_comboNumber->setMinimumWidth(FieldWidth(m_editNumber, kMaxChars + 4));
    m_editOwnMsn->setMinimumWidth(FieldWidth(m_editOwnMsn, 12));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_buttonOk);
    buttons->addSpacing(20);
    buttons->addWidget(m_buttonCancel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 14, 24, 14);
    layout->addWidget(labelNumber);
    layout->addWidget(m_comboNumber, 0, Qt::AlignLeft);
    layout->addSpacing(6);
    layout->addWidget(m_staticOwnMsn);
    layout->addWidget(m_editOwnMsn, 0, Qt::AlignLeft);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The order of the dialog's template: number, OK, Abbrechen, own MSN.
    setTabOrder(m_comboNumber, m_buttonOk);
    setTabOrder(m_buttonOk, m_buttonCancel);
    setTabOrder(m_buttonCancel, m_editOwnMsn);
}

bool CDlgCallDest::CheckLength(QLineEdit* edit) {
    // Compares the count of UTF-16 units of the QString against kMaxChars.
    if (edit->text().size() <= kMaxChars) return true;
    const QString message = Text(res::AFX_IDP_PARSE_STRING_SIZE).arg(kMaxChars);
    QMessageBox::warning(this, Text(res::AFX_IDS_APP_TITLE), message);
    // Focuses and selects the field that was too long, so the user can retype it at once.
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

bool CDlgCallDest::UpdateData() {
    // Checks the number first, so when both fields are too long only its message appears. Nothing
    // is copied unless both pass.
    if (!CheckLength(m_editNumber) || !CheckLength(m_editOwnMsn)) return false;
    m_strNumber = m_editNumber->text().toStdString();
    m_strOwnMsn = m_editOwnMsn->text().toStdString();
    return true;
}

void CDlgCallDest::OnOK() {
    // On a failed check the dialog stays open.
    if (!UpdateData()) return;
    if (CQuorbelApp* app = CQuorbelApp::Instance()) {
        app->m_strCallNumber = m_strNumber;
        app->m_strOwnMsn = m_strOwnMsn;
    }
    accept();
}

}  // namespace app
