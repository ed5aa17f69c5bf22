#pragma once
// Decorations drawn over skinned track bars: the zero marks of the band, gain, tempo, pitch,
// sample-rate and saturation sliders, the dB scale of the pre-amp slider, the wedge under the
// volume sliders and the double wedge of the balance slider. The geometry is computed from a
// description of the bar so that any slider widget (and the tests) can supply it.
//
// Rectangles follow the usual convention of these formulas: right and bottom are exclusive,
// so a QRect's Right here means left() + width().

#include "VisColor.h"

#include <QPolygon>
#include <QRect>
#include <QString>
#include <array>
#include <vector>

class QFontMetrics;
class QPainter;

struct TTickBarInfo {
    bool Vertical = true;
    int Min = 0, Max = 10;
    QRect Channel;          // the groove the thumb slides in
    QRect Thumb;            // the thumb where it is now
    int ThumbLength = 18;   // thumb height on vertical bars, width on horizontal ones
    QRect Client;           // the control's own rectangle
    bool Reversed = false;  // the wedge grows the other way
    int ProgressOrigin = 0; // where the skinned bar starts its progress fill
    int TickFrequency = 1;
};

struct TSkinColors {
    TColor Main = 0xF0F0F0;
    TColor Font = clBlack;
    TColor Border = 0x808080;
    TColor Highlight = 0xD77800;
};

// One centre coordinate per value from Min to Max.
std::vector<int> GetTickPositions(const TTickBarInfo& bar);
// Main colour and font colour mixed 51:204, the colour of the zero marks and scale ticks.
TColor TickColor(const TSkinColors& c);
// Mix of border and font colour, 204:51: the wedges.
TColor WedgeColor(const TSkinColors& c);

// The two small marks beside the thumb at the progress origin (none when it is off the bar).
std::vector<QRect> MiddleTickRects(const TTickBarInfo& bar);

struct TDbScaleLabel {
    QString Text;
    QPoint TopLeft;
};
struct TDbScale {
    std::array<TDbScaleLabel, 3> Labels; // "+max db", "0db", "min db"
    std::vector<QRect> Ticks;
};
TDbScale DbScaleLayout(const TTickBarInfo& bar, const QFontMetrics& fm);

// The channel moved beside itself and stretched by half a thumb at each end.
QRect WedgeRect(const TTickBarInfo& bar);
QPolygon VolumeWedgePolygon(const TTickBarInfo& bar);
QPolygon BalancePolygon(const TTickBarInfo& bar);

void PaintMiddleTickBar(QPainter& p, const TTickBarInfo& bar, const TSkinColors& c);
void PaintDbScale(QPainter& p, const TTickBarInfo& bar, const TSkinColors& c);
void PaintVolumeWedge(QPainter& p, const TTickBarInfo& bar, const TSkinColors& c, bool framed);
void PaintBalanceShape(QPainter& p, const TTickBarInfo& bar, const TSkinColors& c);
