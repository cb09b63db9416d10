#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <string>

#include "tests/support/PageScript.h"

namespace apptest {

// An address as the program's string table writes it: backslashes after the scheme.
inline std::string TableUrl(unsigned port, const std::string& path) {
    return "http:\\\\localhost:" + std::to_string(port) + path;
}

// Where the link with the id l lies in the view.
inline QPoint LinkPlace(QWebEnginePage* page) {
    const QStringList place =
        testsupport::RunPageScript(
            page, QStringLiteral("(function(){var r=document.getElementById('l')"
                                 ".getBoundingClientRect();return (r.left+5)+','+(r.top+5);})()"))
            .toString()
            .split(QLatin1Char(','));
    return QPoint(static_cast<int>(place.value(0).toDouble()),
                  static_cast<int>(place.value(1).toDouble()));
}

// The engine's own widget, which takes the input; a new page brings a new one.
inline QWidget* EngineInput(QWebEngineView* view) {
    QWidget* drawn = view->childAt(view->rect().center());
    return drawn ? drawn : view;
}

}  // namespace apptest
