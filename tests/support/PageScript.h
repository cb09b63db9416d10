#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>
#include <QWebEnginePage>

#include "tests/support/EventLoop.h"

namespace testsupport {

// Runs a script in the page and waits, in the event loop, for its result. A
// script that never answers fails the test here, rather than passing on as a
// null value that a caller could take for the script's own.
inline QVariant RunPageScript(QWebEnginePage& page, const QString& script, int boundMs = 20000) {
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!RunUntil([&] { return done; }, boundMs)) {
        ADD_FAILURE() << "the page did not answer the script: " << script.toStdString();
    }
    return result;
}

inline QVariant RunPageScript(QWebEnginePage* page, const QString& script, int boundMs = 20000) {
    return RunPageScript(*page, script, boundMs);
}

}  // namespace testsupport
