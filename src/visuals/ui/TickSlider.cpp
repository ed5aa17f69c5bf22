#include "TickSlider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace {
TColor FromQColor(const QColor& c) {
    return MakeColor(c.red(), c.green(), c.blue());
}
} // namespace

TTickSlider::TTickSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {}

void TTickSlider::initStyleOption(QStyleOptionSlider* option) const {
    QSlider::initStyleOption(option);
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
    b.TickFrequency = tickInterval() > 0 ? tickInterval() : 1;
    return b;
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
    if (Decorations == NoDecoration) return;
    QPainter p(this);
    const TTickBarInfo bar = BarInfo();
    const TSkinColors colours = SkinColors();
    if (Decorations & MiddleTick) PaintMiddleTickBar(p, bar, colours);
    if (Decorations & DbScale) PaintDbScale(p, bar, colours);
    if (Decorations & (VolumeWedge | VolumeWedgeFramed))
        PaintVolumeWedge(p, bar, colours, Decorations & VolumeWedgeFramed);
    if (Decorations & BalanceShape) PaintBalanceShape(p, bar, colours);
}
