#include "TVisualizer.h"
#include "CommonProc.h"

TVisualizer::TVisualizer()
    : TSkinnedForm({"Visualizer", "Visualizer", {400, 170}, {400, 170}, {}, true, true, false}) {
    LoadPlacement(
        "VisGen", {400, 170},
        [](QSize screen, QSize w) { return screen.height() / 2 - w.height() + 170; },
        [](QSize screen, QSize w) { return screen.width() / 2 - w.width() + 400; });
}

bool TVisualizer::FormCloseQuery() {
    SavePlacement("VisGen");
    LogDebug("Closed Visualizer");
    return true;
}
