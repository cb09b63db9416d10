#include "browser/SessionDialogs.h"

#include <QDialog>
#include <algorithm>

namespace browser {

int CSessionDialogs::Run(QDialog& dialog) {
    if (m_bCancelled) return QDialog::Rejected;
    ++m_nOpen;
    m_open.emplace_back(&dialog);
    const int result = dialog.exec();
    std::erase_if(m_open, [&dialog](const QPointer<QDialog>& open) {
        return open.isNull() || open.data() == &dialog;
    });
    // The answer of a dialog that the end of the call closed counts as no answer.
    const int answer = m_bCancelled ? int(QDialog::Rejected) : result;
    if (--m_nOpen == 0) emit AllReturned();
    return answer;
}

void CSessionDialogs::CancelAll() {
    m_bCancelled = true;
    // Nested dialogs close from the innermost out, each into its own loop.
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
        if (QDialog* dialog = it->data()) dialog->reject();
    }
}

}  // namespace browser
