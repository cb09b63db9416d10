#pragma once

#include <QRect>
#include <optional>
#include <vector>

namespace app {

// Where the main window goes at start-up, from its saved edges and the
// usable areas of this session's screens, the primary screen first. No value:
// the desktop's own placement (nothing saved, or edges that make no window).
// A window that meets a screen stays where it was; one that meets none (a
// laptop undocked from a larger monitor) is centred on the primary screen,
// keeping its size where that fits.
std::optional<QRect> PlaceSavedWindow(int left, int top, int right, int bottom,
                                      const std::vector<QRect>& screens);

}  // namespace app
