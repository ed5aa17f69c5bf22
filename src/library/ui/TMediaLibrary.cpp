#include "TMediaLibrary.h"
#include "CommonProc.h"

TMediaLibrary::TMediaLibrary()
    : TSkinnedForm(
          {"MediaLibrary", "Media Library", {800, 170}, {400, 170}, {}, true, true, false}) {
    LoadPlacement(
        "MediaLib", {800, 170},
        [](QSize screen, QSize w) { return screen.height() / 2 + w.height(); },
        [](QSize screen, QSize w) { return screen.width() / 2 - w.width() / 2; });
}

bool TMediaLibrary::FormCloseQuery() {
    SavePlacement("MediaLib");
    LogDebug("Closed MediaLibrary");
    return true;
}
