#pragma once

#include <QUrl>

namespace browser {

// What an address that a page wanted, other than the local listener, can
// only mean during remote maintenance.
enum class OutsideAddress {
    // A private or link-local address (RFC 1918, 169.254/16, fc00::/7,
    // fe80::/10): the PBX's own address in its network, reachable only
    // through the relay.
    PbxNetwork,
    // An address on the internet (a maker's manual): the desktop's own
    // browser may open it.
    Internet,
    // Anything else (another port here, a name of the local network, another
    // scheme): nothing can be offered.
    Unreachable,
};

// An http or https address with a host: a place on some network.
bool IsWebAddress(const QUrl& url);

OutsideAddress ClassifyOutsideAddress(const QUrl& url);

// The same path, query and fragment on the local listener at port, which
// relays them to the PBX.
QUrl ThroughRelay(const QUrl& url, unsigned port);

}  // namespace browser
