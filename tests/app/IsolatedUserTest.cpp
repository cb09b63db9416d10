// The shell's tests run in a home folder of their own: what they save, and
// where their dialogs start, never touches the user's files.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QString>

#include "browser/Download.h"

namespace {

QString RealHome() {
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? QDir(QString::fromLocal8Bit(entry->pw_dir)).canonicalPath()
                                  : QString();
}

TEST(IsolatedUser, SaveDialogStartsOutsideTheUsersHome) {
    const QString real = RealHome();
    ASSERT_FALSE(real.isEmpty());
    const QString home = QDir(QDir::homePath()).canonicalPath();
    EXPECT_NE(home, real);
    const QString folder = QDir(browser::CDownload::DefaultFolder()).canonicalPath();
    EXPECT_TRUE(folder.startsWith(home + '/') || folder == home) << folder.toStdString();
    EXPECT_FALSE(folder.startsWith(real + '/') || folder == real) << folder.toStdString();
}

}  // namespace
