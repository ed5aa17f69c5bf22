/*
 * Counts the buttons that fit, each taking its width plus 2 pixels, with 8 pixels left spare.
 */
#include "LibraryLayout.h"

int VisibleBottomButtons(const TBottomRowGeometry& g, int total) {
    const int room = g.WindowWidth - g.CounterWidth - g.GripWidth - 8;
    int shown = 0;
    while (shown < total && room >= g.ButtonsLeft + (shown + 1) * (g.ButtonWidth + 2)) ++shown;
    return shown;
}
