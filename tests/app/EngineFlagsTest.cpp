/*
 * Checks how the engine's extra switches are merged into QTWEBENGINE_CHROMIUM_FLAGS.
 * MergeEngineFlags keeps the user's text and appends each of its own switches whose name is not
 * already there. PrepareEngine does this on the real environment variable and also silences the
 * engine's start-up logging category.
 */
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/EngineFlags.h"

namespace {

struct MergeCase {
    const char* name;
    const char* existing;
    std::vector<std::string> ours;
    const char* merged;
};

// A switch's name is the part before "=", so "--log-level=0" or a bare "--lang" blocks ours, while
// "--log-level-x" is a different name and does not. A trailing blank is dropped before joining.
const MergeCase kMergeCases[] = {
    {"nothing set", "", {"--log-level=3"}, "--log-level=3"},
    {"kept and appended to", "--disable-gpu", {"--log-level=3"}, "--disable-gpu --log-level=3"},
    {"trailing blank", "--disable-gpu ", {"--a"}, "--disable-gpu --a"},
    {"the user's value wins", "--log-level=0", {"--log-level=3"}, "--log-level=0"},
    {"the user's bare switch wins", "--no-sandbox --lang", {"--lang=de"}, "--no-sandbox --lang"},
    {"a longer name is another switch",
     "--log-level-x=1",
     {"--log-level=3"},
     "--log-level-x=1 --log-level=3"},
    {"several of ours", "--x", {"--a=1", "--b"}, "--x --a=1 --b"},
};

TEST(EngineFlags, AppendedToWhatTheUserSetNeverInItsPlace) {
    for (const MergeCase& c : kMergeCases) {
        EXPECT_EQ(browser::MergeEngineFlags(c.existing, c.ours), c.merged) << c.name;
    }
}

TEST(EngineFlags, ChromiumLogLinesOnlyWhenVerbose) {
    const std::vector<std::string> quiet = browser::EngineFlags(false);
    const std::vector<std::string> verbose = browser::EngineFlags(true);
    EXPECT_NE(std::find(quiet.begin(), quiet.end(), "--log-level=3"), quiet.end());
    EXPECT_NE(std::find(verbose.begin(), verbose.end(), "--log-level=0"), verbose.end());
}

TEST(EngineFlags, PreparedEnvironmentKeepsTheUsersFlags) {
    // The variable is set first so the result is known. In quiet mode the log level and the
    // language switch follow the user's flag.
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    browser::PrepareEngine(false);
    EXPECT_STREQ(std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"),
                 "--disable-gpu --log-level=3 --lang=de");
    // The engine's start-up report is logged in this category.
    const QLoggingCategory engineContext("qt.webenginecontext");
    EXPECT_FALSE(engineContext.isInfoEnabled());
    EXPECT_FALSE(engineContext.isWarningEnabled());
}

}  // namespace
