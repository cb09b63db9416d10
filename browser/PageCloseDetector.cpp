#include "browser/PageCloseDetector.h"

namespace browser {
namespace {

const QString kCloseMarker = QStringLiteral("quorbel:window-close");

}  // namespace

// The console function is taken before any script of the page runs, so a
// page that silences its console later does not silence the close. A frame
// of a frameset closing itself closes the window it belongs to.
QWebEngineScript PageCloseScript() {
    QWebEngineScript script;
    script.setName(QStringLiteral("quorbel-window-close"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral("(function () {"
                                        "  var report = console.info.bind(console);"
                                        "  window.close = function () { report('%1'); };"
                                        "})();")
                             .arg(kCloseMarker));
    return script;
}

bool IsPageCloseMessage(const QString& message) {
    return message == kCloseMarker;
}

}  // namespace browser
