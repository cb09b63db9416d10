/*
 * Tests app::PlaceSavedWindow, which takes the saved window edges and the screen rectangles and
 * returns where the window goes, or nullopt. The cases expect a rectangle that overlaps a screen
 * to be kept, and one that does not to be centred on the first screen, shrunk to fit it. With no
 * screens known, the rectangle stays as saved, and edges of 0, reversed edges or overlarge edges
 * are rejected.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "app/WindowPlacement.h"

// A failed case shows the rectangles, not their bytes.
void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace {

// screens lists the primary first; placed is nullopt when the saved edges are rejected.
struct PlacementCase {
    const char* name;
    int left, top, right, bottom;
    std::vector<QRect> screens;
    std::optional<QRect> placed;
};

const QRect kLaptop(0, 0, 1280, 900);
// This monitor lies at negative x, left of kLaptop.
const QRect kLeftMonitor(-1920, 0, 1920, 1080);

TEST(WindowPlacement, SavedRectangleMeetsAScreenOrMovesOntoThePrimary) {
    // For example, 800x600 moved onto the 1280x900 laptop lands at ((1280-800)/2, (900-600)/2) =
    // (240, 150); on a primary at x 1920 the 400x300 window lands at 1920+440 = 2360, 362. A left
    // edge of exactly 1280 touches the laptop without overlapping it, so that window is moved.
    const std::vector<PlacementCase> cases = {
        {"on the screen", 100, 50, 900, 650, {kLaptop}, QRect(100, 50, 800, 600)},
        {"partly on the screen", 1000, 700, 1800, 1300, {kLaptop}, QRect(1000, 700, 800, 600)},
        {"undocked: saved on the larger monitor",
         5000,
         4000,
         5800,
         4600,
         {kLaptop},
         QRect(240, 150, 800, 600)},
        {"undocked and larger than the screen",
         5000,
         4000,
         7000,
         5500,
         {kLaptop},
         QRect(0, 0, 1280, 900)},
        {"wider only", 5000, 100, 7000, 400, {kLaptop}, QRect(0, 300, 1280, 300)},
        {"negative, on a monitor left of the primary",
         -1500,
         100,
         -700,
         700,
         {kLaptop, kLeftMonitor},
         QRect(-1500, 100, 800, 600)},
        {"negative, that monitor gone",
         -1500,
         100,
         -700,
         700,
         {kLaptop},
         QRect(240, 150, 800, 600)},
        {"just beyond the right edge", 1280, 100, 2080, 700, {kLaptop}, QRect(240, 150, 800, 600)},
        {"centred on the primary, which is not at the origin",
         9000,
         9000,
         9400,
         9300,
         {QRect(1920, 0, 1280, 1024), kLeftMonitor},
         QRect(2360, 362, 400, 300)},
        {"no screens known: as saved", 5000, 4000, 5800, 4600, {}, QRect(5000, 4000, 800, 600)},
        {"an edge of 0: not saved", 0, 50, 900, 650, {kLaptop}, std::nullopt},
        {"right of left", 900, 50, 100, 650, {kLaptop}, std::nullopt},
        {"empty", 100, 50, 100, 650, {kLaptop}, std::nullopt},
        {"wider than any window", -2000000000, 50, 2000000000, 650, {kLaptop}, std::nullopt},
        {"extreme edges",
         2147483647,
         2147483647,
         -2147483647 - 1,
         -2147483647 - 1,
         {kLaptop},
         std::nullopt},
    };
    // PrintTo above makes a failing case print x,y wxh instead of raw bytes.
    for (const PlacementCase& c : cases) {
        EXPECT_EQ(app::PlaceSavedWindow(c.left, c.top, c.right, c.bottom, c.screens), c.placed)
            << c.name;
    }
}

}  // namespace
