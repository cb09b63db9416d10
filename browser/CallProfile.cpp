#include "browser/CallProfile.h"

#include <QWebEngineProfile>

#include "browser/RequestInterceptor.h"
#include "res/ProgramFacts.h"

namespace browser {

QByteArray CallUserAgent() {
    return QByteArray(res::kProgramName) + '/' + res::kProgramVersion;
}

// Every header byte of a request crosses the ISDN line before its answer can
// start, and a PBX's web server reads none of the engine's long defaults.
std::unique_ptr<QWebEngineProfile> MakeCallProfile(AddressCheck mayReach, RequestWatch watch) {
    auto profile = std::make_unique<QWebEngineProfile>();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setHttpUserAgent(QString::fromLatin1(CallUserAgent()));
    // A PBX with pages in several languages picks German, as the program speaks.
    profile->setHttpAcceptLanguage(QStringLiteral("de-DE,de"));
    profile->setSpellCheckEnabled(false);
    CheckCallRequests(profile.get(), std::move(mayReach), std::move(watch));
    return profile;
}

void CheckCallRequests(QWebEngineProfile* profile, AddressCheck mayReach, RequestWatch watch) {
    auto* earlier = profile->findChild<CRequestInterceptor*>(QString(), Qt::FindDirectChildrenOnly);
    profile->setUrlRequestInterceptor(
        new CRequestInterceptor(std::move(mayReach), std::move(watch), profile));
    delete earlier;
}

}  // namespace browser
