#pragma once
// Placing windows on the screen.

#include <QRect>
#include <QVector>

class QWidget;

// Moves and cuts the window so that it lies on its monitor (the last monitor holding its
// top-left point, else the last one it overlaps, else the primary work area).
void KeepFormOnMonitor(QWidget* window);
// The rectangle logic of KeepFormOnMonitor, for any set of monitors.
QRect KeepRectOnMonitor(const QRect& window, const QVector<QRect>& monitors, const QRect& workArea);
// The start-up check of the program's windows: windows[0] is the main window. Each comes
// back kept on a monitor (as KeepRectOnMonitor does); MainCovered tells that another of
// them overlaps the main window there, so the main window must be brought to the front.
struct TLayoutCheck {
    QVector<QRect> Windows;
    bool MainCovered = false;
};
TLayoutCheck CheckWindowLayout(const QVector<QRect>& windows, const QVector<QRect>& monitors,
                               const QRect& workArea);
// The monitors' available areas and the primary work area, as CheckWindowLayout takes them.
QVector<QRect> MonitorAreas();
QRect PrimaryWorkArea();

// Where a menu of this size opens when its designed top-left is wanted: moved left or
// right into the available area, and, when it would run off the bottom, flipped to end
// just above the anchor (the button it belongs to) or, with no room there either, pushed up
// to fit. A menu taller than the area starts at its top.
QPoint PlaceMenuOnScreen(const QPoint& wanted, const QSize& menu, const QRect& anchor,
                         const QRect& available);
// Grip and label placement inside a parent.
void PlaceAtBottomRight(QWidget* panel, int margin);
void PlaceLeftOf(QWidget* label, QWidget* panel, int margin);
// The screen's size (primary screen), for the settings defaults.
QSize ScreenSize();
