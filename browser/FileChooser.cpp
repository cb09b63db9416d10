/*
 * Wraps Qt's non-native file dialog so that each one opens in the folder last accepted during this
 * run, and is destroyed while both user-scope settings formats point at /dev/null, after which
 * they point back to the writable generic config location.
 */
#include "browser/FileChooser.h"

#include <QSettings>
#include <QStandardPaths>

namespace browser {
namespace {

// The folder of the last accepted dialog, for this run of the program only.
QString& LastFolder() {
    static QString folder;
    return folder;
}

}  // namespace

CFileChooser::CFileChooser(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode,
                           QFileDialog::FileMode fileMode, const QString& firstFolder)
    : m_pDialog(std::make_unique<QFileDialog>(parent, title)) {
    m_pDialog->setAcceptMode(mode);
    m_pDialog->setFileMode(fileMode);
    m_pDialog->setOption(QFileDialog::DontUseNativeDialog);
    // The first dialog of a run opens in firstFolder; any later one opens where the last accepted
    // dialog ended up.
    m_pDialog->setDirectory(LastFolder().isEmpty() ? firstFolder : LastFolder());
}

CFileChooser::~CFileChooser() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString nowhere = QStringLiteral("/dev/null");
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, nowhere);
    // The reset must stay between the two loops, because the dialog writes its state when it is
    // destroyed, and that has to happen while the path is /dev/null.
    m_pDialog.reset();
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, config);
}

QStringList CFileChooser::Run(const DialogRunner& run) {
    if (run(*m_pDialog) != QDialog::Accepted) return {};
    LastFolder() = m_pDialog->directory().absolutePath();
    return m_pDialog->selectedFiles();
}

}  // namespace browser
