/*
 * Holds the mini player's rules as plain functions plus a two-flag state for the volume popup.
 * Callers apply the returned plan, positions and flags to the widgets.
 */
#include "MiniPlayer.h"

TMiniModePlan PlanMiniMode(bool value, bool startup, bool wasMini,
                           const TWindowVisibility& current, const TWindowVisibility& saved) {
    TMiniModePlan plan;
    // Only entering mini mode from standard mode after start-up records the windows; a second
    // switch to mini mode keeps the saved keys.
    plan.WriteVisibility = value && !startup && !wasMini;
    plan.Saved = plan.WriteVisibility ? current : saved;
    // Mini mode hides all four windows, and leaving it brings back Saved.
    plan.Secondary = value ? TWindowVisibility{false, false, false, false} : plan.Saved;
    plan.MainVisible = !value;
    plan.MiniVisible = value;
    return plan;
}

QPoint MiniVolumeBarPos(const QRect& showVolumeButton, QSize bar) {
    // For a button at (100,20) and a bar 60 wide, the bar goes to (40,18).
    return {showVolumeButton.left() - bar.width(), showVolumeButton.top() - 2};
}

QPoint MiniVolumeHintPos(const QRect& bar) {
    return {bar.left() + bar.width() / 2 + 5, bar.top() + bar.height() + 5};
}

void TMiniVolumePopup::Toggle() {
    shown_ = !shown_;
    // Every toggle stops the timer.
    timer_ = false;
}

void TMiniVolumePopup::MouseLeft(bool overButton, bool overBar, bool mouseCaptured) {
    // The timer starts only while the bar is shown.
    if (shown_ && !overButton && !overBar && !mouseCaptured) timer_ = true;
}

void TMiniVolumePopup::MouseEntered() {
    timer_ = false;
}

void TMiniVolumePopup::Dismiss() {
    timer_ = false;
    shown_ = false;
}
