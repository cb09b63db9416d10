#pragma once

#include <QByteArray>
#include <functional>
#include <memory>

class QUrl;
class QWebEngineProfile;

namespace browser {

// The user agent the view names itself with: the program and its version.
QByteArray CallUserAgent();

// A browser profile for the pages of one call. It is off the record: pages,
// resources, cookies, storage and HTTP logins live in memory only and go
// with the profile, so nothing reaches the disk and the next call, which may
// reach another PBX, starts with nothing of this one. Within the call the
// memory cache lets the PBX's stylesheet and images cross the line once
// where the PBX allows it; pages themselves are always asked for afresh.
// Every request of the profile's pages, popups and downloads is first put to
// `mayReach`; one it refuses is stopped before any connection is opened.
// Every top-level request is also told to `watch`, with its method.
using AddressCheck = std::function<bool(const QUrl&)>;
using RequestWatch = std::function<void(const QUrl&, const QByteArray&)>;
std::unique_ptr<QWebEngineProfile> MakeCallProfile(AddressCheck mayReach, RequestWatch watch = {});

// Gives a profile that outlives the pages it served new checks, in place of
// the earlier ones, which may refer to those pages.
void CheckCallRequests(QWebEngineProfile* profile, AddressCheck mayReach, RequestWatch watch = {});

}  // namespace browser
