#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWebEnginePage>
#include <QWidget>

#include "tests/support/EventLoop.h"
#include "tests/support/PageScript.h"

namespace testsupport {

// True once the engine has drawn something other than white in the area of
// the widget: a picture of it shows the page, not an empty view.
inline bool Drawn(QWidget* widget, const QRect& area) {
    const QImage image = widget->grab(area).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
        }
    }
    return false;
}

// Waits until the page shown has drawn its first frame, after which the
// engine hit-tests a click against the page's own layout. The engine has no
// signal for it: the second of two nested animation frames runs once a frame
// has been produced, and the page reports it back to the script's caller.
inline bool WaitForFirstFrame(QWebEnginePage& page, int boundMs = 20000) {
    RunPageScript(page, QStringLiteral("window.quorbelTestDrawn = false;"
                                       "requestAnimationFrame(() => requestAnimationFrame("
                                       "() => { window.quorbelTestDrawn = true; }))"));
    return RunUntil(
        [&] {
            return RunPageScript(page, QStringLiteral("window.quorbelTestDrawn === true")).toBool();
        },
        boundMs);
}

}  // namespace testsupport
