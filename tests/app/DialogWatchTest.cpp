#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>

#include "tests/support/DialogWatch.h"

namespace {

// A modal box that only the watch can end.
void ShowForeignBox() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Fremder Dialog"),
                    QStringLiteral("Nicht erwartet"));
    box.exec();
}

void WaitForAFileDialogWhileABoxComesUp() {
    const int seen = testsupport::WithDialogs<QFileDialog>(
        ShowForeignBox, [](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(seen, 0);
}

// A dialog the test did not ask for is still closed, so the test ends, and
// the test fails naming the dialog.
TEST(DialogWatch, ForeignModalDialogFailsTheTestByName) {
    EXPECT_NONFATAL_FAILURE(WaitForAFileDialogWhileABoxComesUp(), "QMessageBox \"Fremder Dialog\"");
}

}  // namespace
