#pragma once

#include <QString>
#include <QVariant>
#include <QWebEnginePage>

#include "tests/support/EventLoop.h"

namespace testsupport {

// Runs a script in the page and waits, in the event loop, for its result.
inline QVariant RunPageScript(QWebEnginePage& page, const QString& script) {
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    RunUntil([&] { return done; }, 20000);
    return result;
}

}  // namespace testsupport
