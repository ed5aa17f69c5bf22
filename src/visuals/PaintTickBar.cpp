/*
 * Turns a TTickBarInfo into decoration geometry and paints it with QPainter. Tick positions
 * underlie the zero marks and the dB scale, and the wedges are built from WedgeRect. The Paint
 * functions only pick colours and draw the computed shapes, saving and restoring any painter state
 * they change.
 */
#include "PaintTickBar.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {
// Right and bottom are exclusive here, one past QRect::right() and QRect::bottom().
int RightOf(const QRect& r) {
    return r.left() + r.width();
}
int BottomOf(const QRect& r) {
    return r.top() + r.height();
}
// A rectangle from corner (l, t) to the exclusive corner (r, b).
QRect FromCorners(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}
QColor Q(TColor c) {
    return QColor::fromRgb(ToPixel(c));
}

// Fills without a pen, then strokes the same outline antialiased in the same colour to smooth the
// edges. Save and restore leave the caller's painter unchanged.
void FillShape(QPainter& p, const QPolygon& shape, TColor colour) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Q(colour));
    p.drawPolygon(shape);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Q(colour), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(shape);
    p.restore();
}
} // namespace

std::vector<int> GetTickPositions(const TTickBarInfo& bar) {
    std::vector<int> pos;
    // Max below Min gives no ticks. The span is at least 1, so Min equal to Max gives one tick
    // without dividing by zero.
    if (bar.Max < bar.Min) return pos;
    const int span = std::max(bar.Max - bar.Min, 1);
    const int start = bar.Vertical ? bar.Channel.top() : bar.Channel.left();
    const int length = bar.Vertical ? bar.Channel.height() : bar.Channel.width();
    const int t = bar.ThumbLength;
    pos.reserve(size_t(bar.Max - bar.Min + 1));
    for (int i = 0; i <= bar.Max - bar.Min; ++i)
        pos.push_back(RoundEven(start + double(i) * (length - t) / span + t / 2));
    return pos;
}

TColor TickColor(const TSkinColors& c) {
    return MixColor(c.Main, c.Font, 51);
}
TColor WedgeColor(const TSkinColors& c) {
    return MixColor(c.Border, c.Font, 204);
}

std::vector<QRect> MiddleTickRects(const TTickBarInfo& bar) {
    const std::vector<int> ticks = GetTickPositions(bar);
    const int i = bar.ProgressOrigin - bar.Min;
    if (i < 0 || i >= int(ticks.size())) return {};
    const int p = ticks[size_t(i)];
    const int L = bar.Thumb.left(), T = bar.Thumb.top();
    const int R = RightOf(bar.Thumb), B = BottomOf(bar.Thumb);
    // Vertical bars get 4 by 2 marks at the thumb's left edge and 2 to 6 pixels in from its right.
    // Horizontal bars get 2 by 4 marks at the top and bottom.
    if (bar.Vertical)
        return {FromCorners(L, p - 1, L + 4, p + 1), FromCorners(R - 6, p - 1, R - 2, p + 1)};
    return {FromCorners(p, T, p + 2, T + 4), FromCorners(p, B - 6, p + 2, B - 2)};
}

TDbScale DbScaleLayout(const TTickBarInfo& bar, const QFontMetrics& fm) {
    TDbScale s;
    const std::vector<int> ticks = GetTickPositions(bar);
    if (ticks.empty()) return s;
    const QString maxText = "+" + QString::number(bar.Max) + "db";
    const QString minText = QString::number(bar.Min) + "db";
    // Middle is the centre tick: of the 31 ticks for -15 to 15 it is index 15, the value 0.
    const int first = ticks.front(), middle = ticks[(ticks.size() - 1) / 2], last = ticks.back();
    const int thumbRight = RightOf(bar.Thumb), thumbBottom = BottomOf(bar.Thumb);
    if (bar.Vertical) {
        const int x = thumbRight + 6;
        s.Labels = {TDbScaleLabel{maxText, {x, first - 6}}, TDbScaleLabel{"0db", {x, middle - 6}},
                    TDbScaleLabel{minText, {x, last - 6}}};
    } else {
        const int y = thumbBottom + 6, clientRight = RightOf(bar.Client);
        // The max label ends at the client's right edge, or starts 6 pixels in when the text is
        // narrower than 6 pixels. A right edge of 200 and text 30 wide give 170.
        const int maxX = std::min(clientRight - 6, clientRight - fm.horizontalAdvance(maxText));
        s.Labels = {TDbScaleLabel{maxText, {maxX, y}}, TDbScaleLabel{"0db", {middle - 6, y}},
                    TDbScaleLabel{minText, {first - 6, y}}};
    }
    // A TickFrequency below 1 counts as 1; ticks are drawn every that many values from Min.
    const int every = std::max(bar.TickFrequency, 1);
    for (size_t i = 0; i < ticks.size(); i += size_t(every)) {
        const int p = ticks[i];
        s.Ticks.push_back(bar.Vertical ? FromCorners(thumbRight, p - 1, thumbRight + 4, p + 1)
                                       : FromCorners(p - 1, thumbBottom, p + 1, thumbBottom + 4));
    }
    return s;
}

QRect WedgeRect(const TTickBarInfo& bar) {
    const QRect& ch = bar.Channel;
    const int half = bar.ThumbLength / 2;
    if (bar.Vertical)
        return FromCorners(ch.left() + ch.width(), ch.top() - half, RightOf(ch) + ch.width(),
                           BottomOf(ch) + half);
    return FromCorners(ch.left() - half, ch.top() + ch.height(), RightOf(ch) + half,
                       BottomOf(ch) + ch.height());
}

// A thin triangle along the wedge rectangle. It is 5 pixels deep at the bottom of vertical bars or
// the right end of horizontal ones, and at the opposite end when Reversed.
QPolygon VolumeWedgePolygon(const TTickBarInfo& bar) {
    const QRect r = WedgeRect(bar);
    const int l = r.left(), t = r.top(), rt = RightOf(r), b = BottomOf(r);
    if (bar.Vertical)
        return QPolygon(
            {QPoint(l, t), QPoint(l, b), bar.Reversed ? QPoint(l + 5, t) : QPoint(l + 5, b)});
    return QPolygon(
        {QPoint(l, b), QPoint(rt, b), bar.Reversed ? QPoint(l, b - 5) : QPoint(rt, b - 5)});
}

// Two wedges meeting at the client's centre: 5 pixels deep at both ends of the rectangle and
// narrowing to nothing in the middle.
QPolygon BalancePolygon(const TTickBarInfo& bar) {
    const QRect r = WedgeRect(bar);
    const int l = r.left(), t = r.top(), rt = RightOf(r), b = BottomOf(r);
    if (bar.Vertical)
        return QPolygon({QPoint(l + 5, t), QPoint(l, bar.Client.height() / 2), QPoint(l + 5, b),
                         QPoint(l, b), QPoint(l, t)});
    return QPolygon({QPoint(l, b - 5), QPoint(bar.Client.width() / 2, b), QPoint(rt, b - 5),
                     QPoint(rt, b), QPoint(l, b)});
}

void PaintMiddleTickBar(QPainter& p, const TTickBarInfo& bar, const TSkinColors& c) {
    const QColor colour = Q(TickColor(c));
    for (const QRect& r : MiddleTickRects(bar))
        p.fillRect(r, colour);
}

void PaintDbScale(QPainter& p, const TTickBarInfo& bar, const TSkinColors& c) {
    p.save();
    QFont font("Tahoma");
    font.setPointSize(8);
    p.setFont(font);
    p.setBrush(Qt::NoBrush);
    p.setPen(Q(c.Font));
    const QFontMetrics fm(font);
    const TDbScale s = DbScaleLayout(bar, fm);
    // drawText takes a baseline, so each top-left is moved down by the ascent. Empty labels, as
    // when there are no ticks, are skipped.
    for (const TDbScaleLabel& l : s.Labels)
        if (!l.Text.isEmpty()) p.drawText(l.TopLeft + QPoint(0, fm.ascent()), l.Text);
    const QColor tick = Q(TickColor(c));
    for (const QRect& r : s.Ticks)
        p.fillRect(r, tick);
    p.restore();
}

void PaintVolumeWedge(QPainter& p, const TTickBarInfo& bar, const TSkinColors& c, bool framed) {
    FillShape(p, VolumeWedgePolygon(bar), WedgeColor(c));
    if (!framed) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Q(c.Border), 2));
    // The frame is inset by 1 so the 2-pixel pen stays inside the client rectangle.
    const int w = bar.Client.width(), h = bar.Client.height();
    p.drawLine(1, 0, w - 1, 0);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.drawLine(w - 1, h - 1, 1, h - 1);
    p.drawLine(1, h - 1, 1, 0);
    p.restore();
}

void PaintBalanceShape(QPainter& p, const TTickBarInfo& bar, const TSkinColors& c) {
    FillShape(p, BalancePolygon(bar), WedgeColor(c));
}
