/*
 * Builds the points of the equaliser response curve and paints it, with the pre-amp gain line on
 * top, into a W x H area. EqCurvePoints places two control points per band at the band's height.
 * The midpoints between neighbouring bands become the joins, and the two ends sit on the middle
 * line. PaintEqCurve chains these points as cubic segments and then draws the dotted gain line.
 */
#include "EqCurve.h"

#include <QPainter>
#include <QPainterPath>

std::array<QPointF, 31> EqCurvePoints(int W, int H,
                                      const std::array<int, EqBandCount>& bandValues) {
    std::array<QPointF, 31> pts{};
    const double mid = H / 2.0, step = W / 10.0;
    // W = 700: step 70, half 35, d 5, so band 0's control points sit at x = 30 and 40.
    const int half = RoundEven(step / 2), d = RoundEven(W / 345.0 * 2.5);
    for (int b = 0; b < EqBandCount; ++b) {
        const int cx = half + RoundEven(step * b);
        // H = 180 with a value of 6 gives y = 90 - 30 = 60; positive values rise.
        const int y = RoundEven(mid - bandValues[size_t(b)] * double(H) / 36);
        pts[size_t(3 * b + 1)] = QPointF(float(cx - d), float(y));
        pts[size_t(3 * b + 2)] = QPointF(float(cx + d), float(y));
    }
    pts[0] = QPointF(0, float(mid));
    pts[30] = QPointF(float(W), float(mid));
    // Each join lies on the line between its two neighbouring control points, so the curve bends
    // smoothly through it.
    for (int k = 1; k <= 9; ++k) {
        const QPointF& a = pts[size_t(3 * k - 1)];
        const QPointF& b = pts[size_t(3 * k + 1)];
        // The points are single precision, like the drawing calls that take them.
        pts[size_t(3 * k)] = QPointF(float((a.x() + b.x()) / 2), float((a.y() + b.y()) / 2));
    }
    return pts;
}

int EqGainLineY(int H, int gainPosition) {
    return RoundEven(H / 2.0 - gainPosition * double(H) / 36);
}

TColor EqGainLineColor(TColor highlight) {
    // Each channel is (25,500 + c * 153) / 256 in integers: c = 0 gives 99, c = 255 gives 254.
    return MakeColor((255 * 102 + ColorR(highlight) * 153) / 256,
                     (255 * 102 + ColorG(highlight) * 153) / 256,
                     (255 * 102 + ColorB(highlight) * 153) / 256);
}

void PaintEqCurve(QPainter& p, int W, int H, const std::array<int, EqBandCount>& bandValues,
                  int gainPosition, TColor highlight) {
    const auto pts = EqCurvePoints(W, H, bandValues);
    QPainterPath path(pts[0]);
    // i runs 1, 4, …, 28: ten segments, each using points i and i + 1 as controls and ending on
    // point i + 2.
    for (int i = 1; i + 2 < 31; i += 3)
        path.cubicTo(pts[size_t(i)], pts[size_t(i + 1)], pts[size_t(i + 2)]);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgb(ToPixel(highlight)), 2));
    p.drawPath(path);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor::fromRgb(ToPixel(EqGainLineColor(highlight))), 1, Qt::DotLine));
    const int y = EqGainLineY(H, gainPosition);
    p.drawLine(0, y, W, y);
    p.restore();
}
