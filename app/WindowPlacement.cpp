#include "app/WindowPlacement.h"

#include <algorithm>
#include <cstdint>

namespace app {
namespace {

// Qt's largest widget side.
constexpr int64_t kMaxSide = (1 << 24) - 1;

}  // namespace

std::optional<QRect> PlaceSavedWindow(int left, int top, int right, int bottom,
                                      const std::vector<QRect>& screens) {
    // A 0 edge means not saved; so it was on the first start.
    if (left == 0 || top == 0 || right == 0 || bottom == 0) return std::nullopt;
    const int64_t width = int64_t{right} - left;
    const int64_t height = int64_t{bottom} - top;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
    const QRect saved(left, top, static_cast<int>(width), static_cast<int>(height));
    // Negative coordinates lie on a screen left of or above the primary one.
    const bool meetsAScreen = std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        return screen.intersects(saved);
    });
    if (screens.empty() || meetsAScreen) return saved;
    const QRect& primary = screens.front();
    QRect placed(QPoint(0, 0), saved.size().boundedTo(primary.size()));
    placed.moveCenter(primary.center());
    return placed;
}

}  // namespace app
