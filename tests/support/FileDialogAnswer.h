#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QString>

namespace testsupport {

// Answers an open or save dialog with a path, typed into the name field as a
// user would: selectFile() leaves that field alone while it has the focus,
// and the dialog would then answer with the name it offered.
inline bool AnswerFileDialog(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return false;
    name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");
    return true;
}

}  // namespace testsupport
