/*
 * Turns mouse presses, drags and releases on the gauge into OnPress, OnDrag and OnRelease calls.
 * It shows a 64-bit position on the int-only progress bar as thousandths of the range. A disabled
 * gauge ignores the mouse.
 */
#include "SeekBar.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

std::optional<int64_t> SeekPositionFromX(int x, int clientWidth, int64_t minimum, int64_t maximum) {
    if (clientWidth <= 0 || x < 0 || x > clientWidth) return std::nullopt;
    // Example: x 50 in a 200-pixel gauge with maximum 1000 gives 250. The result is then clamped
    // into the range.
    const int64_t p = std::llround(double(x) * double(maximum) / double(clientWidth));
    return std::clamp(p, minimum, maximum);
}

TSeekBar::TSeekBar(QWidget* parent) : QProgressBar(parent) {
    setObjectName("ProgressBar1");
    setTextVisible(false);
    setRange(0, 1000);
    setValue(0);
    setMaximumHeight(10);
}

void TSeekBar::SetRange64(int64_t minimum, int64_t maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    SetPosition64(std::clamp(position_, minimum_, maximum_));
}

void TSeekBar::SetPosition64(int64_t position) {
    position_ = position;
    // QProgressBar holds ints: show the fraction in thousandths.
    const double span = double(maximum_ - minimum_);
    // Example: range 0..2000 and position 500 show 250. An empty span shows 0.
    setValue(span > 0 ? int(1000.0 * double(position - minimum_) / span) : 0);
}

void TSeekBar::dragTo(int x) {
    if (!isEnabled()) return;
    if (const auto p = SeekPositionFromX(x, width(), minimum_, maximum_))
        if (OnDrag) OnDrag(*p);
}

void TSeekBar::mousePressEvent(QMouseEvent* e) {
    if (!isEnabled() || e->button() != Qt::LeftButton) return;
    if (OnPress) OnPress();
    dragTo(int(e->position().x()));
}

void TSeekBar::mouseMoveEvent(QMouseEvent* e) {
    // Moves follow only while the left button is held, so hovering does nothing.
    if (e->buttons() & Qt::LeftButton) dragTo(int(e->position().x()));
}

void TSeekBar::mouseReleaseEvent(QMouseEvent* e) {
    if (isEnabled() && e->button() == Qt::LeftButton && OnRelease) OnRelease();
}
