// The settings file as a user's hand or a broken disk may leave it: the
// program reads what is usable and takes the default for the rest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <memory>
#include <string>

#include "app/SavedSettings.h"
#include "res/ProgramFacts.h"
#include "tests/support/IsolatedUser.h"

namespace {

// contents is written raw to the settings file; ownMsn and left are what Load must yield, with 0
// for a Left that is missing or unusable.
struct FileCase {
    const char* name;
    std::string contents;
    std::string ownMsn;
    int left;
};

// Section("4711") gives "[DialParms]\nOwnMSN=4711\n[Settings]\nLeft=40\n"; the MSN line is passed
// unchecked, so a case can put escapes or binary forms there.
std::string Section(const std::string& msnLine, const std::string& leftLine = "Left=40") {
    return "[DialParms]\nOwnMSN=" + msnLine + "\n[Settings]\n" + leftLine + "\n";
}

// Writes the file behind the program's back, with a time of its own, so the
// profile store reads it afresh.
void WriteSettingsFile(const std::string& contents, int serial) {
    const QString path = QSettings(res::kOrganisation, res::kProgramName).fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents.data(), static_cast<qint64>(contents.size()));
    file.close();
    // Access and modification times both become 1000000 + serial seconds, so each case's file is
    // newer than the last one, even within the same second.
    const timespec times[2] = {{1000000 + serial, 0}, {1000000 + serial, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), times, 0), 0);
}

TEST(SavedSettings, BadValuesGiveTheDefault) {
    const std::unique_ptr<QTemporaryDir> home = testsupport::IsolateUser();
    const std::string longest(24, '7');
    // The truncated file keeps the first 22 characters: 12 for "[DialParms]\n", 7 for "OwnMSN=",
    // then "471", with no Left line, so Left is 0.
    const std::vector<FileCase> cases = {
        {"usable", Section("4711"), "4711", 40},
        {"MSN as long as the dialog allows", Section(longest), longest, 40},
        {"MSN of 100 000 characters", Section(std::string(100000, '1')), "", 40},
        {"MSN one character too long", Section(longest + "7"), "", 40},
        {"MSN with a control character", Section(std::string("47\x01") + "11"), "", 40},
        {"MSN with a tab", Section("47\\t11"), "", 40},
        {"MSN as a list", Section("47, 11"), "", 40},
        {"MSN as stored binary", Section("@ByteArray(\\0\\x1\\x2)"), "", 40},
        {"MSN as a variant of another type", Section("@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QRect)"),
         "", 40},
        {"edge of the wrong type", Section("4711", "Left=links"), "4711", 0},
        {"edge as a rectangle", Section("4711", "Left=@Rect(1 2 3 4)"), "4711", 0},
        {"edge beyond an int", Section("4711", "Left=99999999999999"), "4711", 0},
        {"truncated file", Section("4711").substr(0, 22), "471", 0},
        {"truncated in a section name", "[DialPa", "", 0},
        {"not text", std::string("\x00\xff\xfe[\x01\n=\x80\x81", 10) + std::string(4096, '\0'), "",
         0},
        {"empty file", "", "", 0},
    };
    int serial = 0;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The pre-increment gives the first case serial 1 and each later case a larger time.
        WriteSettingsFile(c.contents, ++serial);
        const app::CSavedSettings settings = app::CSavedSettings::Load();
        EXPECT_EQ(settings.m_strOwnMsn, c.ownMsn);
        EXPECT_EQ(settings.m_nLeft, c.left);
    }
}

}  // namespace
