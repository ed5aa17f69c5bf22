#pragma once
// The mini player's rules without its widgets: which windows the mode switch shows, where the
// volume bar and its hint go, and when the volume bar hides itself again.

#include "MainSettings.h"

#include <QPoint>
#include <QRect>
#include <QSize>

// What SetMiniMode does with the windows.
struct TMiniModePlan {
    bool WriteVisibility = false; // save `Saved` as the four Visible keys first
    TWindowVisibility Saved;
    TWindowVisibility Secondary; // the four windows after the switch
    bool MainVisible = true;
    bool MiniVisible = false;
};

// value: mini mode wanted; startup: the call of the start sequence; wasMini: the mode before
// the call (at start-up, the mode the settings gave); current: the four windows as shown now;
// saved: the four Visible keys as the settings hold them. Only a switch away from the standard
// mode records what was shown: a second switch to mini mode, with everything already hidden,
// must not overwrite the record.
TMiniModePlan PlanMiniMode(bool value, bool startup, bool wasMini,
                           const TWindowVisibility& current, const TWindowVisibility& saved);

// The volume bar's top-left: left of the show-volume button, 2 pixels above its top.
QPoint MiniVolumeBarPos(const QRect& showVolumeButton, QSize bar);
// The volume hint's top-left: 5 pixels right of the bar's centre, 5 below its bottom.
QPoint MiniVolumeHintPos(const QRect& bar);

// The volume bar that pops up from its button: shown or hidden, and the timer that hides it
// once the mouse has left it and the button.
class TMiniVolumePopup {
public:
    bool Shown() const { return shown_; }
    bool TimerRunning() const { return timer_; }
    // The button: show the bar, or hide it (and stop the timer) when shown.
    void Toggle();
    // The mouse left the button or the bar; it counts only when it is over neither and no
    // control holds the mouse (a drag of the bar's handle).
    void MouseLeft(bool overButton, bool overBar, bool mouseCaptured);
    void MouseEntered(); // the button or the bar
    void TimerFired() { Dismiss(); }
    // The bar lost the focus, or the window's body was clicked.
    void Dismiss();

private:
    bool shown_ = false;
    bool timer_ = false;
};
