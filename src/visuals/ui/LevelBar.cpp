/*
 * Paints the level meter from a cache of pixmaps keyed by drawn height. SetLevel clamps the level
 * and schedules a repaint only when the bar's pixel height changes. When the background is
 * see-through, paintEvent has the style draw over it on every paint. When it is opaque, each
 * height is drawn once into a pixmap pre-filled with the window background and then reused.
 * Palette, style, enable, activation and size changes empty the cache.
 */
#include "LevelBar.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionProgressBar>

#include <algorithm>

TLevelBar::TLevelBar(QWidget* parent) : QProgressBar(parent) {
    setOrientation(Qt::Vertical);
    setRange(0, 32768);
    setValue(0);
    setTextVisible(false);
    syncOpaque();
}

void TLevelBar::syncOpaque() {
    setAttribute(Qt::WA_OpaquePaintEvent, palette().brush(backgroundRole()).isOpaque());
}

void TLevelBar::changeEvent(QEvent* event) {
    QProgressBar::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        syncOpaque();
        frames_.clear();
        break;
    case QEvent::EnabledChange:
    case QEvent::ActivationChange: // the palette's colour group may change the look
        frames_.clear();
        break;
    default:
        break;
    }
}

void TLevelBar::resizeEvent(QResizeEvent* event) {
    QProgressBar::resizeEvent(event);
    frames_.clear();
}

int TLevelBar::DrawnHeight(int level) const {
    const int span = maximum() - minimum();
    if (span <= 0) return 0;
    // Example: with range 0..32768 and height 100, level 16384 gives 50 pixels. The 64-bit product
    // keeps level times height from overflowing an int.
    return int(qint64(level - minimum()) * height() / span);
}

int TLevelBar::LevelOfHeight(int drawnHeight) const {
    const int span = maximum() - minimum();
    if (height() <= 0 || span <= 0) return minimum();
    // The smallest level whose drawn height is drawnHeight.
    return minimum() + int((qint64(drawnHeight) * span + height() - 1) / height());
}

int TLevelBar::ShownLevel() const {
    return LevelOfHeight(DrawnHeight(level_));
}

void TLevelBar::SetLevel(int level) {
    level = std::clamp(level, minimum(), maximum());
    if (level == level_) return;
    // Comparing drawn heights, not levels, means a level step smaller than a pixel schedules no
    // paint.
    const bool redraw = DrawnHeight(level) != DrawnHeight(level_);
    level_ = level;
    if (redraw) update();
}

void TLevelBar::paintBar(QPainter& painter, int drawnHeight) const {
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    // Uses the lowest level of this height, so every level sharing a height draws the same frame
    // and one cached pixmap serves them all.
    option.progress = LevelOfHeight(drawnHeight);
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}

void TLevelBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int drawn = DrawnHeight(level_);
    if (!testAttribute(Qt::WA_OpaquePaintEvent)) {
        // Something shows through: the style paints over the window's background each time.
        paintBar(painter, drawn);
        return;
    }
    auto it = frames_.find(drawn);
    if (it == frames_.end()) {
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels so the copied frame stays sharp on high-density screens.
        QPixmap frame(size() * dpr);
        frame.setDevicePixelRatio(dpr);
        QPainter p(&frame);
        // What the window would have shown behind the bar (the style may leave parts of it).
        p.fillRect(rect(), palette().brush(backgroundRole()));
        paintBar(p, drawn);
        p.end();
        it = frames_.insert(drawn, frame);
    }
    painter.drawPixmap(0, 0, *it);
}
