/*
 * Geometry helpers for keeping windows and menus on screen and for placing child panels.
 * KeepRectOnMonitor and PlaceMenuOnScreen work on rectangles alone, and the other functions feed
 * them the screens Qt reports.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect KeepRectOnMonitor(const QRect& window, const QVector<QRect>& monitors,
                        const QRect& workArea) {
    // The monitor chosen is the last one holding the top-left corner, failing that the last one
    // the window overlaps, failing that the work area. If none of these exists, the window is
    // returned unchanged.
    QRect area;
    for (const QRect& m : monitors)
        if (m.contains(window.topLeft())) area = m;
    if (area.isNull())
        for (const QRect& m : monitors)
            if (m.intersects(window)) area = m;
    if (area.isNull()) area = workArea;
    if (area.isNull()) return window;
    QRect r = window;
    // The window is shrunk first so that the shifts below fit. A 300x200 window at (1900,100) on a
    // monitor spanning 0 to 1919 keeps its size; its right edge moves to 1919 and its left edge to
    // 1620.
    if (r.width() > area.width()) r.setWidth(area.width());
    if (r.height() > area.height()) r.setHeight(area.height());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    else if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.top() < area.top())
        r.moveTop(area.top());
    else if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    return r;
}

void KeepFormOnMonitor(QWidget* window) {
    QVector<QRect> monitors;
    for (QScreen* s : QGuiApplication::screens())
        monitors << s->geometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect work = primary ? primary->availableGeometry() : QRect();
    const QRect r = KeepRectOnMonitor(window->geometry(), monitors, work);
    if (r != window->geometry()) window->setGeometry(r);
}

void PlaceAtBottomRight(QWidget* panel, int margin) {
    const QWidget* parent = panel->parentWidget();
    panel->move(parent->width() - panel->width() - margin,
                parent->height() - panel->height() - margin);
}

void PlaceLeftOf(QWidget* label, QWidget* panel, int margin) {
    // The label's right edge lands panel width plus margin from the parent's right edge; its y is
    // kept.
    label->move(label->parentWidget()->width() - label->width() - panel->width() - margin,
                label->y());
}

QSize ScreenSize() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
}

QPoint PlaceMenuOnScreen(const QPoint& wanted, const QSize& menu, const QRect& anchor,
                         const QRect& available) {
    QPoint p = wanted;
    // A menu that runs past the bottom opens above the anchor instead, and if that passes the top
    // it is pinned to the bottom. With bottom 767, menu height 200, wanted y 700 and anchor top
    // 690, the menu opens at y 490.
    if (p.y() + menu.height() - 1 > available.bottom()) {
        p.setY(anchor.top() - menu.height());
        if (p.y() < available.top()) p.setY(available.bottom() - menu.height() + 1);
    }
    if (p.y() < available.top()) p.setY(available.top());
    if (p.x() + menu.width() - 1 > available.right()) p.setX(available.right() - menu.width() + 1);
    if (p.x() < available.left()) p.setX(available.left());
    return p;
}

TLayoutCheck CheckWindowLayout(const QVector<QRect>& windows, const QVector<QRect>& monitors,
                               const QRect& workArea) {
    TLayoutCheck r;
    for (const QRect& w : windows)
        r.Windows << KeepRectOnMonitor(w, monitors, workArea);
    // The first rectangle is the main window. MainCovered is set when any other adjusted window
    // overlaps it.
    for (qsizetype i = 1; i < r.Windows.size(); ++i)
        if (!r.Windows.isEmpty() && r.Windows[0].intersects(r.Windows[i])) r.MainCovered = true;
    return r;
}

QVector<QRect> MonitorAreas() {
    QVector<QRect> areas;
    for (const QScreen* s : QGuiApplication::screens())
        areas << s->availableGeometry();
    return areas;
}

QRect PrimaryWorkArea() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}
