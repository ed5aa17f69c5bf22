/*
 * Connects the rectangle arithmetic of the snapping module to live top-level widgets. Two dynamic
 * properties mark which windows snap and which lead, and the windows that snap now are gathered
 * with leaders first. Windows are moved by the top-left of their frame geometry. TSnapDrag records
 * the grab offset and, for a leader, its docked group once at Begin; each Move then snaps the
 * wanted frame against the other snapping windows and the screens, and shifts the group by the
 * same delta. Nothing here acts when the platform name starts with "wayland".
 */
#include "WindowSnapper.h"
#include "WindowSnapping.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {
// An unset property reads as false through toBool, so a window counts neither as snapping nor as a
// leader until these are set on it.
const char* const kSnapping = "orvSnapping";
const char* const kLeader = "orvSnapLeader";

// The available geometry of each screen, without panels or task bars, is what windows snap to.
QVector<QRect> screenAreas() {
    QVector<QRect> areas;
    for (const QScreen* s : QGuiApplication::screens())
        areas << s->availableGeometry();
    return areas;
}

bool isLeader(const QWidget* w) {
    return w->property(kLeader).toBool();
}

// The windows that snap now, leaders first.
QList<QWidget*> snappingWindows() {
    // Leaders are prepended, so ReAlign places them first and the rest come to them; among several
    // leaders, the order is the reverse of topLevelWidgets.
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (WindowSnap::SnapsNow(w)) isLeader(w) ? windows.prepend(w) : windows.append(w);
    return windows;
}

void moveFrameTo(QWidget* w, QPoint frameTopLeft) {
    // move() works on pos() but snapping works on the frame, which includes the decoration, so the
    // change is applied as a delta. Example: frame at (100,70), pos (100,100), target (120,70)
    // gives delta (20,0) and pos (120,100).
    const QPoint delta = frameTopLeft - w->frameGeometry().topLeft();
    if (!delta.isNull()) w->move(w->pos() + delta);
}
} // namespace

namespace WindowSnap {
bool Supported() {
    return !QGuiApplication::platformName().startsWith("wayland");
}

void SetSnapping(QWidget* window, bool on) {
    if (window) window->setProperty(kSnapping, on);
}

bool Snapping(const QWidget* window) {
    return window && window->property(kSnapping).toBool();
}

bool SnapsNow(const QWidget* window) {
    return Snapping(window) && window->isVisible() &&
           !(window->windowState() &
             (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void SetLeader(QWidget* window, bool on) {
    if (window) window->setProperty(kLeader, on);
}

void ReAlign() {
    if (!Supported()) return;
    const QList<QWidget*> windows = snappingWindows();
    QVector<QRect> rects;
    for (const QWidget* w : windows)
        rects << w->frameGeometry();
    // placed holds one rect per window in the same order, so placed[i] belongs to windows[i].
    const QVector<QRect> placed = ReAlignWindows(rects, screenAreas());
    for (qsizetype i = 0; i < windows.size(); ++i)
        moveFrameTo(windows[i], placed[i].topLeft());
}
} // namespace WindowSnap

bool TSnapDrag::Begin(QWidget* window, QPoint globalMouse) {
    // Clearing first means a Begin without an End drops the old window and group.
    End();
    if (!window || !WindowSnap::Supported() || !WindowSnap::SnapsNow(window)) return false;
    window_ = window;
    offset_ = globalMouse - window->frameGeometry().topLeft();
    if (isLeader(window)) {
        // The dragged leader goes to index 0 for DockedGroup(0, ...); the indices it returns are
        // mapped back through the parallel windows list.
        QList<QWidget*> windows{window};
        QVector<QRect> rects{window->frameGeometry()};
        for (QWidget* w : snappingWindows())
            if (w != window) {
                windows << w;
                rects << w->frameGeometry();
            }
        for (int i : DockedGroup(0, rects))
            group_ << windows[i];
    }
    return true;
}

void TSnapDrag::Move(QPoint globalMouse) {
    if (!window_) return;
    const QRect wanted(globalMouse - offset_, window_->frameGeometry().size());
    QVector<QRect> others;
    for (QWidget* w : snappingWindows())
        if (w != window_ && !group_.contains(w)) others << w->frameGeometry();
    const QPoint to = SnapWindow(wanted, others, screenAreas());
    const QPoint delta = to - window_->frameGeometry().topLeft();
    if (delta.isNull()) return;
    window_->move(window_->pos() + delta);
    // A group window destroyed during the drag leaves a null QPointer here.
    for (QWidget* w : group_)
        if (w) w->move(w->pos() + delta);
}

void TSnapDrag::End() {
    window_ = nullptr;
    group_.clear();
}
