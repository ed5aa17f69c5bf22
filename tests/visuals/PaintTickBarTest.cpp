/*
 * Checks the tick-bar layout helpers against numbers worked out by hand from two fixed sliders, a
 * vertical one over -15..15 and a horizontal one over 0..100. Tick positions are checked first
 * because the middle marks and the dB scale are placed as offsets from them. The wedges hang off
 * the groove, and the last test derives colours from a skin and paints a wedge to check real
 * pixels.
 */
#include "PaintTickBar.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
// A vertical gain slider: -15 at the top, a 120-pixel groove from y = 8, an 18-pixel thumb.
TTickBarInfo GainBar() {
    TTickBarInfo b;
    b.Vertical = true;
    b.Min = -15;
    b.Max = 15;
    // The usable run is the 120-pixel groove less the 18-pixel thumb, which is 102 pixels over 30
    // steps or 3.4 per value, starting half a thumb (9) down.
    b.Channel = QRect(8, 8, 6, 120);
    b.Thumb = QRect(2, 40, 20, 18);
    b.ThumbLength = 18;
    b.Client = QRect(0, 0, 60, 136);
    b.TickFrequency = 2;
    return b;
}
// A horizontal volume slider 0..100.
TTickBarInfo VolumeBar() {
    TTickBarInfo b;
    b.Vertical = false;
    b.Min = 0;
    b.Max = 100;
    b.Channel = QRect(10, 20, 100, 6);
    b.Thumb = QRect(50, 14, 10, 18);
    b.ThumbLength = 10;
    b.Client = QRect(0, 0, 120, 40);
    return b;
}
} // namespace

TEST(PaintTickBar, TickPositionsSpanTheGrooveLessTheThumb) {
    const std::vector<int> p = GetTickPositions(GainBar());
    ASSERT_EQ(p.size(), 31u);
    EXPECT_EQ(p[0], 17);   // 8 + 9
    EXPECT_EQ(p[1], 20);   // 8 + 3.4 + 9 rounded
    EXPECT_EQ(p[15], 68);  // 8 + 51 + 9
    EXPECT_EQ(p[30], 119); // 8 + 102 + 9

    TTickBarInfo one = GainBar();
    one.Min = one.Max = 3; // span counted as 1
    EXPECT_EQ(GetTickPositions(one), std::vector<int>{17});
    // Max below Min yields no ticks at all.
    one.Max = 2;
    EXPECT_TRUE(GetTickPositions(one).empty());
}

TEST(PaintTickBar, MiddleMarksSitBesideTheThumbAtTheProgressOrigin) {
    const std::vector<QRect> v = MiddleTickRects(GainBar());
    ASSERT_EQ(v.size(), 2u);
    // The value 0 is index 15, position 68, so the marks cover rows 67 and 68; x starts at the
    // thumb's left (2) and at its left plus width (22) less 6.
    EXPECT_EQ(v[0], QRect(2, 67, 4, 2));  // (L, p-1) to (L+4, p+1)
    EXPECT_EQ(v[1], QRect(16, 67, 4, 2)); // (R-6, p-1) to (R-2, p+1)

    TTickBarInfo rate = VolumeBar();
    rate.Min = 22050;
    rate.Max = 88200;
    rate.ProgressOrigin = 44100;
    const std::vector<QRect> h = MiddleTickRects(rate);
    ASSERT_EQ(h.size(), 2u);
    const int p = GetTickPositions(rate)[44100 - 22050];
    // The horizontal marks lie across the thumb's top (14) and 6 rows above its lower edge (32 - 6
    // = 26).
    EXPECT_EQ(h[0], QRect(p, 14, 2, 4));
    EXPECT_EQ(h[1], QRect(p, 26, 2, 4));

    rate.ProgressOrigin = 100; // not on the bar: nothing drawn
    EXPECT_TRUE(MiddleTickRects(rate).empty());
}

TEST(PaintTickBar, DbScaleLabelsAndTicksOfTheGainSlider) {
    const QFontMetrics fm{QFont("Tahoma", 8)};
    const TDbScale s = DbScaleLayout(GainBar(), fm);
    EXPECT_EQ(s.Labels[0].Text, "+15db");
    EXPECT_EQ(s.Labels[1].Text, "0db");
    EXPECT_EQ(s.Labels[2].Text, "-15db");
    EXPECT_EQ(s.Labels[0].TopLeft, QPoint(28, 11));
    EXPECT_EQ(s.Labels[1].TopLeft, QPoint(28, 62));
    EXPECT_EQ(s.Labels[2].TopLeft, QPoint(28, 113));
    // Every second of 31 values gives 16 ticks, each one row above its position (17 - 1 = 16, 119
    // - 1 = 118), at x = 22, the thumb's far edge.
    ASSERT_EQ(s.Ticks.size(), 16u); // every second value
    EXPECT_EQ(s.Ticks[0], QRect(22, 16, 4, 2));
    EXPECT_EQ(s.Ticks[15], QRect(22, 118, 4, 2));

    const TDbScale h = DbScaleLayout(VolumeBar(), fm);
    const int maxWidth = fm.horizontalAdvance("+100db");
    // The first label moves far enough left for the widest text, "+100db", to end inside the
    // 120-pixel client.
    EXPECT_EQ(h.Labels[0].TopLeft, QPoint(std::min(120 - 6, 120 - maxWidth), 38));
    EXPECT_EQ(h.Labels[2].TopLeft, QPoint(15 - 6, 38)); // first tick at 10 + 5
    EXPECT_EQ(h.Ticks.size(), 101u);
}

TEST(PaintTickBar, WedgesLieBesideTheGrooveAndPointTheRightWay) {
    const TTickBarInfo h = VolumeBar();
    // The wedge covers the groove widened by 5 at each end (5..115), just under it from y = 26,
    // the groove's lower edge.
    EXPECT_EQ(WedgeRect(h), QRect(5, 26, 110, 6));
    EXPECT_EQ(VolumeWedgePolygon(h), QPolygon({{5, 32}, {115, 32}, {115, 27}}));
    TTickBarInfo rev = h;
    rev.Reversed = true;
    EXPECT_EQ(VolumeWedgePolygon(rev), QPolygon({{5, 32}, {115, 32}, {5, 27}}));
    EXPECT_EQ(BalancePolygon(h), QPolygon({{5, 27}, {60, 32}, {115, 27}, {115, 32}, {5, 32}}));

    TTickBarInfo v = h;
    v.Vertical = true;
    v.Channel = QRect(10, 10, 6, 100);
    v.Client = QRect(0, 0, 40, 120);
    EXPECT_EQ(WedgeRect(v), QRect(16, 5, 6, 110));
    EXPECT_EQ(VolumeWedgePolygon(v), QPolygon({{16, 5}, {16, 115}, {21, 115}}));
    EXPECT_EQ(BalancePolygon(v), QPolygon({{21, 5}, {16, 60}, {21, 115}, {16, 115}, {16, 5}}));
}

TEST(PaintTickBar, ColoursAndPaintedPixels) {
    TSkinColors c;
    c.Main = clWhite;
    c.Font = clBlack;
    c.Border = MakeColor(0, 0, 200);
    EXPECT_EQ(TickColor(c), MakeColor(50, 50, 50)); // 255 * 51 / 256
    EXPECT_EQ(WedgeColor(c), MakeColor(0, 0, 159)); // 200 * 204 / 256

    QImage img(120, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        PaintVolumeWedge(p, VolumeBar(), c, false);
    }
    EXPECT_EQ(img.pixel(100, 30) & 0xFFFFFF, 0x00009Fu); // inside the wedge
    EXPECT_EQ(img.pixel(20, 28) & 0xFFFFFF, 0xFFFFFFu);  // above its thin end
}
