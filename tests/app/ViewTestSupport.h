#pragma once

#include <QVariant>
#include <QWebEnginePage>
#include <string>

#include "tests/support/EventLoop.h"

namespace apptest {

// An address as the program's string table writes it: backslashes after the scheme.
inline std::string TableUrl(unsigned port, const std::string& path) {
    return "http:\\\\localhost:" + std::to_string(port) + path;
}

// Runs a script in a page and waits for its result.
inline QVariant RunScript(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    testsupport::RunUntil([&] { return done; });
    return result;
}

}  // namespace apptest
