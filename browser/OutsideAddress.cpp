#include "browser/OutsideAddress.h"

#include <QHostAddress>
#include <utility>

#include "res/OwnAddress.h"

namespace browser {
namespace {

bool InPbxNetwork(const QHostAddress& address) {
    static const std::pair<QHostAddress, int> kRanges[] = {
        {QHostAddress(QStringLiteral("10.0.0.0")), 8},
        {QHostAddress(QStringLiteral("172.16.0.0")), 12},
        {QHostAddress(QStringLiteral("192.168.0.0")), 16},
        {QHostAddress(QStringLiteral("169.254.0.0")), 16},
        {QHostAddress(QStringLiteral("fc00::")), 7},
        {QHostAddress(QStringLiteral("fe80::")), 10},
    };
    for (const auto& [network, length] : kRanges) {
        if (address.isInSubnet(network, length)) return true;
    }
    return false;
}

bool OnTheInternet(const QHostAddress& address) {
    return address.isGlobal() && !address.isMulticast() && !address.isBroadcast();
}

// Names are never looked up: a lookup would itself leave the relay. A dotted
// name is taken for a web site; a single word or a .local name belongs to
// someone's local network, which the user's desktop may not reach.
OutsideAddress ClassifyName(const QString& host) {
    if (!host.contains(QLatin1Char('.')) || host.endsWith(QLatin1String(".local"))) {
        return OutsideAddress::Unreachable;
    }
    return OutsideAddress::Internet;
}

}  // namespace

bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

OutsideAddress ClassifyOutsideAddress(const QUrl& url) {
    if (!IsWebAddress(url)) return OutsideAddress::Unreachable;
    const QString host = url.host().toLower();
    QHostAddress address;
    if (!address.setAddress(host)) return ClassifyName(host);
    // An IPv4 address written in IPv6 form is that IPv4 address.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) address = QHostAddress(v4);
    if (InPbxNetwork(address)) return OutsideAddress::PbxNetwork;
    if (OnTheInternet(address)) return OutsideAddress::Internet;
    return OutsideAddress::Unreachable;
}

QUrl ThroughRelay(const QUrl& url, unsigned port) {
    QUrl relayed(QString::fromStdString(res::WithSlashes(res::RelayRootUrl(port))));
    relayed.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    if (relayed.path().isEmpty()) relayed.setPath(QStringLiteral("/"));
    if (url.hasQuery()) relayed.setQuery(url.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    if (url.hasFragment())
        relayed.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::TolerantMode);
    return relayed;
}

}  // namespace browser
