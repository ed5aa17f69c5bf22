#pragma once
// Window snapping as rectangle arithmetic: where a dragged window comes to rest near the
// edges of the other windows and of the screens, which windows are docked to each other, and
// the re-alignment of a whole set. No widgets here; TSkinnedForm applies the results.

#include <QPoint>
#include <QRect>
#include <QVector>

// Edges closer than this pull a window onto them.
inline constexpr int SnapDistance = 10;

// The top-left where a window wanted at `wanted` comes to rest. Each axis moves on its own to
// the nearest edge within `distance`: beside another window (when the two face each other),
// in line with another window's edge (when one sits above or below the other), or on a
// screen's edge. With no edge in reach the wanted place stays.
QPoint SnapWindow(const QRect& wanted, const QVector<QRect>& others, const QVector<QRect>& screens,
                  int distance = SnapDistance);

// Two windows touch along an edge with some length in common (a corner is not enough).
bool AreDocked(const QRect& a, const QRect& b);

// The windows that move with windows[leader]: every window docked to it, and to those, and so
// on. The leader itself is not in the list; indices in ascending order.
QVector<int> DockedGroup(int leader, const QVector<QRect>& windows);

// Every window snapped in turn against the ones before it (as already placed) and the screens:
// the first one (the main window) is the anchor the others come to.
QVector<QRect> ReAlignWindows(const QVector<QRect>& windows, const QVector<QRect>& screens,
                              int distance = SnapDistance);
