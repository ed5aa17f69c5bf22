#pragma once
// The visualizer's viewing rules without a window: full screen, the control strip, the
// inactivity watch that hides strip and cursor, and the subtitle layout. Time comes from an
// injected clock so the rules can be driven step by step.

#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>

// Milliseconds from any fixed origin.
using TMsClock = std::function<int64_t()>;

// Reports sleep once no input came for the interval, and wake at the next input. Only
// counts while active (full screen).
class TAwayWatch {
public:
    enum class TChange { None, Slept, Woke };
    explicit TAwayWatch(TMsClock clock, int sleepMs = 3000);

    void SetActive(bool on); // on: counting starts now, awake
    bool IsActive() const { return Active; }
    bool IsAsleep() const { return Asleep; }
    // Mouse movement, a button, the wheel or a key.
    TChange Input();
    // Called by a short polling timer.
    TChange Poll();

private:
    TMsClock Clock;
    int SleepMs;
    bool Active = false;
    bool Asleep = false;
    int64_t LastInput = 0;
};

class TFullScreenState {
public:
    bool IsFullScreen() const { return FullScreen; }
    // Double-click on the title or the picture, or the menu item: only while the main
    // window is shown (not in mini mode). True when the state changed.
    bool Toggle(bool mainWindowVisible);
    // The full-screen button.
    bool Enter();
    // Esc: leaves full screen, clearing the flag so the next toggle enters again.
    bool Escape();
    void Set(bool on) { FullScreen = on; }

private:
    bool FullScreen = false;
};

// The strip shows only when the mouse is within the bottom 60 pixels and the cursor shows.
bool StripShownAt(int mouseY, int clientHeight, bool cursorHidden);
constexpr int StripZonePixels = 60;

// Subtitle points for the picture's width: 10 at 400, 25 at 800 (ties to even).
int SubtitleFontPoints(int videoWidth);
// Top of a subtitle block of that height: 10 pixels above the bottom, and above the strip
// in full screen.
int SubtitleTop(int videoHeight, int blockHeight, bool fullScreen, int stripHeight);

// The picture's place in the area: the whole area when stretched, else the largest
// rectangle of the frame's shape centred in it. Empty for an empty frame or area.
QRect PictureRect(QSize area, QSize frame, bool keepAspect, double pixelAspect = 1.0);
