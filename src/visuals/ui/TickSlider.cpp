/*
 * A QSlider whose layout rectangle can leave room for a scale, which can move its thumb straight
 * to a left click, and which paints track-bar decorations after the standard slider. Every
 * geometry query here (BarInfo, ValueAt, the click handling) fills a QStyleOptionSlider through
 * initStyleOption and asks the style for the groove and handle rectangles. So a ScaleSpace
 * reservation shifts painting and hit-testing alike. paintEvent draws the stock slider first, then
 * passes BarInfo and the palette-derived SkinColors to the Paint* functions for each decoration
 * bit that is set.
 */
#include "TickSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace {
// Only red, green and blue are carried over; the palette colour's alpha is dropped.
TColor FromQColor(const QColor& c) {
    return MakeColor(c.red(), c.green(), c.blue());
}
} // namespace

TTickSlider::TTickSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {}

void TTickSlider::initStyleOption(QStyleOptionSlider* option) const {
    QSlider::initStyleOption(option);
    // With no space reserved, the rectangle the base class set is left as it is.
    if (ScaleSpace <= 0) return;
    // Painting and mouse handling both take the slider's rectangle from here.
    if (orientation() == Qt::Vertical)
        option->rect.setWidth(std::max(width() - ScaleSpace, 1));
    else
        option->rect.setHeight(std::max(height() - ScaleSpace, 1));
}

TTickBarInfo TTickSlider::BarInfo() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    TTickBarInfo b;
    b.Vertical = orientation() == Qt::Vertical;
    b.Min = minimum();
    b.Max = maximum();
    b.Channel = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    b.Thumb = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    b.ThumbLength = b.Vertical ? b.Thumb.height() : b.Thumb.width();
    b.Client = rect();
    b.Reversed = invertedAppearance();
    b.ProgressOrigin = ProgressOrigin;
    // A tick interval of zero or less is reported as a frequency of 1.
    b.TickFrequency = tickInterval() > 0 ? tickInterval() : 1;
    return b;
}

int TTickSlider::ValueAt(const QPoint& point) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect thumb =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    // The thumb's centre travels from half a thumb inside one end to half inside the other.
    const bool vertical = orientation() == Qt::Vertical;
    // Example: groove x 0, width 100, thumb width 10 gives start 5 and span 90; a click at x 50
    // gives at 45, halfway through the range.
    const int length = vertical ? thumb.height() : thumb.width();
    const int start = (vertical ? groove.y() : groove.x()) + length / 2;
    const int span = (vertical ? groove.height() : groove.width()) - length;
    const int at = (vertical ? point.y() : point.x()) - start;
    // at is clamped to 0..span, so clicks past either end give the minimum or the maximum. The
    // std::max(span, 1) covers a thumb as long as the groove, and upsideDown reverses the mapping
    // for inverted bars.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(at, 0, std::max(span, 0)),
                                           std::max(span, 1), opt.upsideDown);
}

void TTickSlider::mousePressEvent(QMouseEvent* event) {
    // Other buttons, or JumpToClick off, keep QSlider's own behaviour of stepping a page towards
    // the click.
    if (!JumpToClick || event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    QRect thumb = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const QPoint at = event->position().toPoint();
    // A click on the thumb only starts a drag. Anywhere else, the thumb is moved first, and the
    // option is filled again so that thumb is the moved rectangle.
    if (!thumb.contains(at)) {
        setSliderPosition(ValueAt(at));
        initStyleOption(&opt);
        thumb = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    }
    // The press goes on as a press on the thumb, at the click's place along the bar (held
    // inside the thumb), so the drag continues from where the thumb now is.
    const bool vertical = orientation() == Qt::Vertical;
    const QPoint onThumb =
        vertical ? QPoint(thumb.center().x(), std::clamp(at.y(), thumb.top(), thumb.bottom()))
                 : QPoint(std::clamp(at.x(), thumb.left(), thumb.right()), thumb.center().y());
    // Only the local position changes; the scene and global positions, buttons, modifiers and
    // device are those of the real press.
    QMouseEvent press(event->type(), QPointF(onThumb), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers(), event->pointingDevice());
    QSlider::mousePressEvent(&press);
    // The caller sees whether QSlider took the rewritten press.
    event->setAccepted(press.isAccepted());
}

TSkinColors TTickSlider::SkinColors() const {
    TSkinColors c;
    c.Main = FromQColor(palette().color(QPalette::Window));
    c.Font = FromQColor(palette().color(QPalette::WindowText));
    c.Border = FromQColor(palette().color(QPalette::Mid));
    c.Highlight = FromQColor(palette().color(QPalette::Highlight));
    return c;
}

void TTickSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    // Without decorations, no painter is made and only the base slider is drawn.
    if (Decorations == NoDecoration) return;
    QPainter p(this);
    const TTickBarInfo bar = BarInfo();
    const TSkinColors colours = SkinColors();
    if (Decorations & MiddleTick) PaintMiddleTickBar(p, bar, colours);
    if (Decorations & DbScale) PaintDbScale(p, bar, colours);
    // Either wedge bit draws the wedge; the framed bit decides the frame.
    if (Decorations & (VolumeWedge | VolumeWedgeFramed))
        PaintVolumeWedge(p, bar, colours, Decorations & VolumeWedgeFramed);
    if (Decorations & BalanceShape) PaintBalanceShape(p, bar, colours);
}
