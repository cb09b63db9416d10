#pragma once

#include <QString>
#include <QWebEngineScript>

namespace browser {

// Hears a page script that closes its window, whatever the page's history.
// The engine honours window.close() only while the page is the only entry in
// its history, which a page reached through a link is not. A script injected
// into every frame before the page's own scripts replaces window.close with
// one that leaves a marker on the console; the page hears the marker in place
// of the close. The marker, unlike a navigation to a sentinel address, cancels
// nothing the page has under way (a form sent just before the close).
QWebEngineScript PageCloseScript();

// Whether a console message is the marker of a close.
bool IsPageCloseMessage(const QString& message);

}  // namespace browser
