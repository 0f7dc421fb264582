// Where windows and popups go on a screen whose panel takes an edge: always inside the area the window manager
// leaves free, as tables of cases.
#include "QtPrinters.h"
#include "platform/ScreenPlacement.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// 1440×900 with a 24-pixel panel at the bottom.
const QRect available(0, 0, 1440, 876);

TEST(ScreenPlacement, FittedMovesTheLeastAndShrinksOnlyWhatCannotFit)
{
    const struct {
        const char* name;
        QRect wanted;
        QRect placed;
    } cases[] = {
        {"inside stays", {100, 100, 860, 560}, {100, 100, 860, 560}},
        {"off the bottom moves up", {290, 335, 860, 560}, {290, 316, 860, 560}},
        {"off the right and top", {1000, -50, 860, 560}, {580, 0, 860, 560}},
        {"on a screen that went", {3000, 2000, 860, 560}, {580, 316, 860, 560}},
        {"taller than the screen", {0, 0, 860, 1200}, {0, 0, 860, 876}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenPlacement::fitted(c.wanted, available), c.placed) << c.name << ": " << c.wanted;
    EXPECT_EQ(ScreenPlacement::fitted({5, 5, 10, 10}, QRect()), QRect(5, 5, 10, 10)) << "no screen known";
}

TEST(ScreenPlacement, CentredAndBeside)
{
    EXPECT_EQ(ScreenPlacement::centred({860, 560}, available), QRect(290, 158, 860, 560));
    const QSize transcript(520, 420);
    const struct {
        const char* name;
        QRect anchor;
        QRect placed;
    } cases[] = {
        {"room on the right", {100, 100, 700, 500}, {812, 100, 520, 420}},
        {"room on the left only", {700, 100, 700, 500}, {168, 100, 520, 420}},
        {"no room either side: over it, inside", {100, 600, 1240, 276}, {820, 456, 520, 420}},
    };
    for (const auto& c : cases) {
        const QRect placed = ScreenPlacement::beside(c.anchor, transcript, available, 12);
        EXPECT_EQ(placed, c.placed) << c.name << ": " << placed;
        EXPECT_TRUE(available.contains(placed)) << c.name;
    }
}

// Of the corners offered, the first that covers least of the window to keep clear: none of it when one can, and
// on a screen too narrow for that (1440 wide, the main window centred) one that leaves the window's top, with its
// header's buttons, in view.
TEST(ScreenPlacement, LeastCoveringPrefersTheFirstCornerThatLeavesTheWindowInView)
{
    const QSize panel(360, 380);
    const QRect screen(0, 0, 1440, 900);
    const QRect topRight(QPoint(1056, 80), panel);
    const QRect bottomRight(QPoint(1056, 496), panel);
    const QRect topLeft(QPoint(24, 80), panel);
    const QRect bottomLeft(QPoint(24, 496), panel);
    const QList<QRect> corners{topRight, bottomRight, topLeft, bottomLeft};
    const struct {
        const char* name;
        QRect window;
        QRect placed;
    } cases[] = {
        {"nothing in the way keeps the first", QRect(440, 300, 400, 300), topRight},
        {"a window at the top right", QRect(900, 0, 540, 500), topLeft},
        {"the main window centred", ScreenPlacement::centred({860, 560}, screen), bottomRight},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScreenPlacement::leastCovering(corners, c.window), c.placed) << c.name;
    }
    const QRect centred = ScreenPlacement::centred({860, 560}, screen);
    EXPECT_FALSE(ScreenPlacement::leastCovering(corners, centred).intersects(QRect(centred.topLeft(), QSize(860, 120))))
        << "the panel covers the window's header";
    EXPECT_TRUE(ScreenPlacement::leastCovering({}, centred).isNull());
}

}  // namespace
}  // namespace vesk
