/*
 * Reads and writes per-user settings through QSettings, stored under "section/entry" keys. Each
 * call opens its own QSettings, so calls share no state; reads give the caller's default for a
 * missing or unusable value.
 */
#include "platform/Profile.h"

#include <QSettings>
#include <QString>
#include <limits>

#include "res/ProgramFacts.h"

namespace platform {
namespace {

constexpr const char* kOrganisation = res::kOrganisation;
constexpr const char* kApplication = res::kProgramName;

// Section and entry joined by a slash make the section a QSettings group; ("Call", "Number") gives
// "Call/Number".
QString Key(const char* section, const char* entry) {
    return QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(entry);
}

}  // namespace

std::string CProfile::GetProfileString(const char* section, const char* entry,
                                       const std::string& defaultValue) {
    QSettings settings(kOrganisation, kApplication);
    const QVariant value = settings.value(Key(section, entry));
    // A value that cannot become text counts as missing.
    if (!value.isValid() || !value.canConvert<QString>()) return defaultValue;
    return value.toString().toStdString();
}

int CProfile::GetProfileInt(const char* section, const char* entry, int defaultValue) {
    QSettings settings(kOrganisation, kApplication);
    const QVariant value = settings.value(Key(section, entry));
    bool ok = false;
    // A hand-edited profile may hold anything; only a whole number in the
    // range of an int counts (a conversion to int would wrap a larger one).
    const qlonglong number = value.toLongLong(&ok);
    // For example, 3000000000 reads as a valid qlonglong but is above 2147483647, so the default
    // comes back.
    if (!ok || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        return defaultValue;
    }
    return static_cast<int>(number);
}

void CProfile::WriteProfileString(const char* section, const char* entry,
                                  const std::string& value) {
    QSettings settings(kOrganisation, kApplication);
    settings.setValue(Key(section, entry), QString::fromStdString(value));
}

void CProfile::WriteProfileInt(const char* section, const char* entry, int value) {
    QSettings settings(kOrganisation, kApplication);
    // Stored as a number, which GetProfileInt reads back through toLongLong.
    settings.setValue(Key(section, entry), value);
}

}  // namespace platform
