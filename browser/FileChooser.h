#pragma once

#include <QFileDialog>
#include <QStringList>
#include <memory>

#include "browser/DialogRunner.h"

namespace browser {

// Qt's own file dialog as the program uses it. Qt writes the dialog's state
// (folder, history, view) into the user's QtProject.conf whenever one is
// destroyed, and has no switch to stop it; the program writes nothing there,
// so the dialog goes while the user scope points at a place that cannot be
// written. The folder last used is kept for the program's run instead.
class CFileChooser {
public:
    CFileChooser(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode,
                 QFileDialog::FileMode fileMode, const QString& firstFolder);
    ~CFileChooser();
    CFileChooser(const CFileChooser&) = delete;
    CFileChooser& operator=(const CFileChooser&) = delete;

    QFileDialog& Dialog() { return *m_pDialog; }
    // The files chosen, or none when the dialog was declined.
    QStringList Run(const DialogRunner& run);

private:
    std::unique_ptr<QFileDialog> m_pDialog;
};

}  // namespace browser
