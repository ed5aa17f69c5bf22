/*
 * Holds the viewer's full-screen flag, watches for inactivity against an injected millisecond
 * clock, and works out where the strip, the subtitles and the picture go. TAwayWatch stamps
 * LastInput when it is activated and at each input. Poll compares the clock with that stamp and
 * reports sleep once; Input then reports waking once. The layout functions keep no state and
 * depend only on their arguments.
 */
#include "ViewRules.h"

#include <algorithm>
#include <cmath>

TAwayWatch::TAwayWatch(TMsClock clock, int sleepMs) : Clock(std::move(clock)), SleepMs(sleepMs) {}

void TAwayWatch::SetActive(bool on) {
    Active = on;
    Asleep = false;
    // Restarting the stamp here means a full SleepMs must pass after activation before Poll can
    // report sleep.
    LastInput = Clock();
}

TAwayWatch::TChange TAwayWatch::Input() {
    LastInput = Clock();
    // The stamp is refreshed even when nothing is reported, so input while awake restarts the
    // countdown.
    if (!Active || !Asleep) return TChange::None;
    Asleep = false;
    return TChange::Woke;
}

TAwayWatch::TChange TAwayWatch::Poll() {
    if (!Active || Asleep) return TChange::None;
    if (Clock() - LastInput < SleepMs) return TChange::None;
    Asleep = true;
    return TChange::Slept;
}

bool TFullScreenState::Toggle(bool mainWindowVisible) {
    if (!mainWindowVisible) return false;
    FullScreen = !FullScreen;
    return true;
}

bool TFullScreenState::Enter() {
    if (FullScreen) return false;
    FullScreen = true;
    return true;
}

bool TFullScreenState::Escape() {
    if (!FullScreen) return false;
    FullScreen = false;
    return true;
}

bool StripShownAt(int mouseY, int clientHeight, bool cursorHidden) {
    // With clientHeight 500 the strip shows for mouseY 440 and below it.
    return !cursorHidden && mouseY >= clientHeight - StripZonePixels;
}

int SubtitleFontPoints(int videoWidth) {
    // (width / 400 - 1) * 15 = (width - 400) * 3 / 80, rounded half to even in integers so
    // that the ties really are ties.
    const int64_t n = (int64_t(videoWidth) - 400) * 3;
    // Width 1000: n = 1800, q = 22, r = 40; q is even, so the result is 32 points.
    int64_t q = n / 80, r = n % 80;
    // Integer division truncates toward zero, so widths below 400 need this floor step. Width 380:
    // q = 0, r = -60 becomes q = -1, r = 20, giving 9.
    if (r < 0) {
        q -= 1;
        r += 80;
    }
    if (r > 40 || (r == 40 && (q & 1))) ++q;
    return int(q) + 10;
}

int SubtitleTop(int videoHeight, int blockHeight, bool fullScreen, int stripHeight) {
    int top = videoHeight - blockHeight - 10;
    // Height 720, block 40, strip 60: the top is 670 windowed and 600 in full screen.
    if (fullScreen) top -= stripHeight + 10;
    return top;
}

QRect PictureRect(QSize area, QSize frame, bool keepAspect, double pixelAspect) {
    if (area.isEmpty() || frame.isEmpty()) return {};
    if (!keepAspect) return QRect(QPoint(0, 0), area);
    const double frameRatio = frame.width() * (pixelAspect > 0 ? pixelAspect : 1.0) / frame.height();
    int w = area.width();
    int h = int(std::lround(w / frameRatio));
    // The picture is fitted to the width first, then to the height if it is too tall. Area
    // 1000x500 with a 16:9 frame: h = 563 becomes 500, w = 889, x = 55.
    if (h > area.height()) {
        h = area.height();
        w = int(std::lround(h * frameRatio));
    }
    // The max keeps each side at least one pixel when rounding reaches zero.
    return QRect((area.width() - w) / 2, (area.height() - h) / 2, std::max(w, 1), std::max(h, 1));
}
