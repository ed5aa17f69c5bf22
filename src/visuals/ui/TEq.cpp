/*
 * Sets up the equalizer window, restoring its saved EQGen placement (by default its bottom sits at
 * mid-screen), and saves it on close.
 */
#include "TEq.h"
#include "CommonProc.h"

TEq::TEq() : TSkinnedForm({"Eq", "Equalizer", {400, 170}, {400, 170}, {}, true, true, false}) {
    LoadPlacement(
        "EQGen", {400, 170}, [](QSize screen, QSize w) { return screen.height() / 2 - w.height(); },
        [](QSize screen, QSize w) { return screen.width() / 2 - w.width() + 400; });
}

bool TEq::FormCloseQuery() {
    SavePlacement("EQGen");
    LogDebug("Closed Eq");
    return true;
}
