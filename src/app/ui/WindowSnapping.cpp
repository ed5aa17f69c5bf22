/*
 * Works out window snapping on plain QRects. Edges are taken as coordinates between pixels, so
 * windows that touch have one's right equal to the other's left. SnapWindow offers candidate
 * shifts per axis to a TBest, which keeps the smallest one within reach. DockedGroup treats
 * AreDocked as the link between windows and walks it breadth first. ReAlignWindows applies
 * SnapWindow to each rect against those placed before it.
 */
#include "WindowSnapping.h"

#include <cstdlib>
#include <optional>

namespace {
// Edges as coordinates between pixels: the right edge is left + width.
struct TEdges {
    int l, t, r, b;
    // QRect::right() is x+width-1. Using x+width gives a window at x=0 with width 100 an r of 100,
    // equal to the l of a neighbour at x=100.
    explicit TEdges(const QRect& q) : l(q.x()), t(q.y()), r(q.x() + q.width()), b(q.y() + q.height()) {}
};

// The spans [a0, a1) and [b0, b1), widened by `slack`, share some length.
bool spansMeet(int a0, int a1, int b0, int b1, int slack) {
    // Example: [0,100) and [100,200) do not meet with slack 0, because 100<100 fails; with slack
    // 10 they do, because 100<110.
    return a0 - slack < b1 && b0 < a1 + slack;
}

struct TBest {
    std::optional<int> delta;
    int distance;
    // Only shifts within distance are kept, and only a strictly smaller absolute value replaces
    // the one held, so ties keep the first offer. Example with distance 10: offers 7, -3 and 12
    // leave -3.
    void offer(int d) {
        if (std::abs(d) <= distance && (!delta || std::abs(d) < std::abs(*delta))) delta = d;
    }
};
} // namespace

QPoint SnapWindow(const QRect& wanted, const QVector<QRect>& others, const QVector<QRect>& screens,
                  int distance) {
    const TEdges w(wanted);
    TBest dx{{}, distance}, dy{{}, distance};
    for (const QRect& other : others) {
        const TEdges o(other);
        // Side by side: the windows face each other across a vertical edge.
        if (spansMeet(w.t, w.b, o.t, o.b, distance)) {
            // The first offer moves the left edge onto the other's right edge, so the window sits
            // to its right; the second puts the window to its left.
            dx.offer(o.r - w.l);
            dx.offer(o.l - w.r);
        }
        if (spansMeet(w.l, w.r, o.l, o.r, distance)) {
            dy.offer(o.b - w.t);
            dy.offer(o.t - w.b);
        }
        // One above the other: the left or right edges line up.
        if (std::abs(w.b - o.t) <= distance || std::abs(w.t - o.b) <= distance) {
            dx.offer(o.l - w.l);
            dx.offer(o.r - w.r);
        }
        if (std::abs(w.r - o.l) <= distance || std::abs(w.l - o.r) <= distance) {
            dy.offer(o.t - w.t);
            dy.offer(o.b - w.b);
        }
    }
    for (const QRect& screen : screens) {
        // Only screens within distance of the wanted rect pull on it, so a far monitor's edges are
        // ignored. Each axis still takes the nearest edge.
        if (!screen.adjusted(-distance, -distance, distance, distance).intersects(wanted)) continue;
        const TEdges s(screen);
        dx.offer(s.l - w.l);
        dx.offer(s.r - w.r);
        dy.offer(s.t - w.t);
        dy.offer(s.b - w.b);
    }
    return wanted.topLeft() + QPoint(dx.delta.value_or(0), dy.delta.value_or(0));
}

bool AreDocked(const QRect& a, const QRect& b) {
    const TEdges p(a), q(b);
    if ((p.r == q.l || q.r == p.l) && spansMeet(p.t, p.b, q.t, q.b, 0)) return true;
    // A corner alone fails here: with slack 0, spans that only meet at a point share no length.
    return (p.b == q.t || q.b == p.t) && spansMeet(p.l, p.r, q.l, q.r, 0);
}

QVector<int> DockedGroup(int leader, const QVector<QRect>& windows) {
    QVector<bool> in(windows.size(), false);
    // A leader index outside the vector gives an empty group.
    if (leader < 0 || leader >= windows.size()) return {};
    in[leader] = true;
    QVector<int> queue{leader};
    // queue grows while it is read, so it is walked by index; in[] keeps each window from being
    // queued twice.
    for (qsizetype next = 0; next < queue.size(); ++next)
        for (int i = 0; i < windows.size(); ++i)
            if (!in[i] && AreDocked(windows[queue[next]], windows[i])) {
                in[i] = true;
                queue << i;
            }
    QVector<int> group;
    for (int i = 0; i < windows.size(); ++i)
        if (in[i] && i != leader) group << i;
    return group;
}

QVector<QRect> ReAlignWindows(const QVector<QRect>& windows, const QVector<QRect>& screens,
                              int distance) {
    QVector<QRect> placed = windows;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        // Only the rects before i, already moved, are used, so windows[0] snaps to the screens
        // alone.
        const QVector<QRect> others = placed.mid(0, i);
        placed[i].moveTopLeft(SnapWindow(placed[i], others, screens, distance));
    }
    return placed;
}
