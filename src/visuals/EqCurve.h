#pragma once
// The response curve above the band sliders: a chain of ten cubic Bezier segments through
// flat tops at every band, and a dotted line for the pre-amp gain. One unit of slider value
// moves the curve by H / 36 pixels.

#include "EqMath.h"
#include "VisColor.h"

#include <QPointF>
#include <array>

class QPainter;

// 31 points: 0 and 30 on the middle line at the edges, 3b+1 and 3b+2 the control points of
// band b, every other one the midpoint between its neighbours.
std::array<QPointF, 31> EqCurvePoints(int W, int H, const std::array<int, EqBandCount>& bandValues);
// The dotted line uses the raw gain position, so it lies below the middle when the gain is up.
int EqGainLineY(int H, int gainPosition);
// White and the highlight mixed 102:153 per channel.
TColor EqGainLineColor(TColor highlight);

void PaintEqCurve(QPainter& p, int W, int H, const std::array<int, EqBandCount>& bandValues,
                  int gainPosition, TColor highlight);
