/*
 * Checks that values written through CProfile are read back unchanged and are stored under the
 * same organisation and program name that a plain QSettings uses, that missing or unparsable
 * values give the caller's default, and that Format and FormatRuntime produce printf-style text.
 */
#include <gtest/gtest.h>

#include <QSettings>

#include "platform/Format.h"
#include "platform/Profile.h"
#include "res/ProgramFacts.h"

namespace {

using platform::CProfile;

TEST(Profile, ValuesRoundTripUnderTheProgramsSections) {
    CProfile::WriteProfileString("DialParms", "OwnMSN", "12345");
    CProfile::WriteProfileInt("Settings", "Left", 40);
    // A negative number must come back with its sign.
    CProfile::WriteProfileInt("Settings", "Bottom", -7);
    EXPECT_EQ(CProfile::GetProfileString("DialParms", "OwnMSN"), "12345");
    EXPECT_EQ(CProfile::GetProfileInt("Settings", "Left", 0), 40);
    EXPECT_EQ(CProfile::GetProfileInt("Settings", "Bottom", 0), -7);

    // The same file a user finds under ~/.config/<organisation>/Quorbel.conf.
    QSettings settings(res::kOrganisation, res::kProgramName);
    EXPECT_TRUE(settings.fileName().endsWith(
        QString("/%1/%2.conf").arg(res::kOrganisation, res::kProgramName)));
    EXPECT_EQ(settings.value("DialParms/OwnMSN").toString(), "12345");
}

TEST(Profile, MissingOrBrokenValuesGiveTheDefault) {
    QSettings settings(res::kOrganisation, res::kProgramName);
    // The text is written past CProfile, and sync() puts it in the file before CProfile reads it
    // as an integer.
    settings.setValue("Settings/Top", "not a number");
    settings.sync();
    EXPECT_EQ(CProfile::GetProfileInt("Settings", "Top", 0), 0);
    EXPECT_EQ(CProfile::GetProfileInt("Settings", "Nowhere", 3), 3);
    EXPECT_EQ(CProfile::GetProfileString("Nowhere", "Nothing", "x"), "x");
}

TEST(Format, FormatsLikePrintf) {
    EXPECT_EQ(platform::Format("Capi: 0x%04x", 0x34a9u), "Capi: 0x34a9");
    EXPECT_EQ(platform::FormatRuntime("Socket %d ready", 49731), "Socket 49731 ready");
    // An empty argument gives an empty result.
    EXPECT_EQ(platform::Format("%s", ""), "");
}

}  // namespace
