/*
 * Builds a small fixed-size dialog that shows the program's icon, its name and version, and a
 * default OK button that closes it by accepting.
 */
#include "app/AboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "browser/AppIcon.h"
#include "res/ProgramFacts.h"

namespace app {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Info über Quorbel"));

    auto* icon = new QLabel(this);
    icon->setPixmap(browser::AppIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* version = new QLabel(
        QStringLiteral("%1 Version %2").arg(res::kProgramName, res::kProgramVersion), this);
    // Plain text, so that the name and version are never read as rich-text markup.
    version->setTextFormat(Qt::PlainText);
    version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // As the default button, Enter in the dialog presses OK.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 12, 14);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addSpacing(14);
    layout->addWidget(version, 1, Qt::AlignTop);
    layout->addSpacing(24);
    layout->addWidget(ok, 0, Qt::AlignTop);
    // SetFixedSize pins the dialog to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Wide enough that the version line and the button never crowd each other.
    setMinimumSize(350, 80);
}

}  // namespace app
