#pragma once
// Window snapping for the program's top-level windows. A window with snapping on, while it is
// shown in its normal state, snaps to the screen edges and to the other snapping windows when
// dragged by hand (TSnapDrag); a leader (the main window, the mini player) drags the windows
// docked to it along. A hidden window never snaps, so snapping follows visibility. Nothing
// of this on Wayland, where the compositor places windows.

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace WindowSnap {
bool Supported();
void SetSnapping(QWidget* window, bool on);
bool Snapping(const QWidget* window);
// Snapping on, shown, and neither minimised, maximised nor full screen.
bool SnapsNow(const QWidget* window);
void SetLeader(QWidget* window, bool on);
// Every window that snaps now comes onto the edges in reach; the leaders are the anchors.
void ReAlign();
} // namespace WindowSnap

// A drag of a window by its title: Begin at the press, Move at each mouse move, End at the
// release. Begin refuses (false) when the window does not snap now, so that the caller can
// leave the move to the window manager.
class TSnapDrag {
public:
    bool Begin(QWidget* window, QPoint globalMouse);
    void Move(QPoint globalMouse);
    void End();
    bool Active() const { return window_ != nullptr; }

private:
    QPointer<QWidget> window_;
    QPoint offset_;
    QList<QPointer<QWidget>> group_; // docked windows that follow a leader
};
