#include "app/SavedSettings.h"

#include <QString>
#include <algorithm>

#include "platform/Profile.h"
#include "res/NumberLimit.h"
#include "res/ProfileNames.h"

namespace app {
namespace {

using res::kDialSection;
using res::kSettingsSection;

// An MSN the connect dialog would not take, or one with characters that
// cannot be shown or sent as a number, is dropped rather than cut: a
// shortened MSN would be another party's.
std::string UsableMsn(const std::string& saved) {
    const QString msn = QString::fromStdString(saved);
    if (msn.size() > res::kMaxNumberChars) return {};
    if (!std::all_of(msn.begin(), msn.end(), [](QChar c) { return c.isPrint(); })) return {};
    return saved;
}

}  // namespace

CSavedSettings CSavedSettings::Load() {
    CSavedSettings settings;
    settings.m_strOwnMsn =
        UsableMsn(platform::CProfile::GetProfileString(kDialSection, res::kOwnMsnEntry));
    settings.m_nLeft = platform::CProfile::GetProfileInt(kSettingsSection, "Left", 0);
    settings.m_nTop = platform::CProfile::GetProfileInt(kSettingsSection, "Top", 0);
    settings.m_nRight = platform::CProfile::GetProfileInt(kSettingsSection, "Right", 0);
    settings.m_nBottom = platform::CProfile::GetProfileInt(kSettingsSection, "Bottom", 0);
    return settings;
}

void CSavedSettings::SaveOwnMsn(const std::string& msn) {
    platform::CProfile::WriteProfileString(kDialSection, res::kOwnMsnEntry, msn);
}

void CSavedSettings::SaveWindowEdges(int left, int top, int right, int bottom) {
    platform::CProfile::WriteProfileInt(kSettingsSection, "Left", left);
    platform::CProfile::WriteProfileInt(kSettingsSection, "Top", top);
    platform::CProfile::WriteProfileInt(kSettingsSection, "Right", right);
    platform::CProfile::WriteProfileInt(kSettingsSection, "Bottom", bottom);
}

}  // namespace app
