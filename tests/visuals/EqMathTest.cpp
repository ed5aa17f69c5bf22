/*
 * Pins down the equalizer's pure math and drawing helpers: slider positions to decibels, readout
 * strings, arrow-key steps, band layout and the control points of the response curve. A final test
 * checks that PaintEqCurve puts pixels where those points say. The layout and curve tests are tied
 * together: each slider centre from LayoutBands must land within a pixel of its band's pair of
 * curve points.
 */
#include "EqMath.h"
#include "EqCurve.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

TEST(EqMath, SliderValuesMapToWholeDecibels) {
    struct Case {
        int value;
        float db;
    };
    // The expected decibels match integer division by 3 truncated toward zero: 14 gives 4, 2 gives
    // 0 and -3 gives -1.
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{14, 4}, Case{15, 5},
                   Case{-1, 0}, Case{-2, 0}, Case{-3, -1}, Case{-15, -5}})
        EXPECT_EQ(BandGainDb(c.value), c.db) << c.value;
    EXPECT_EQ(BandValueFromPosition(-15), 15); // the top of the slider is a boost

    // The pre-amp both flips the sign and halves with truncation: -15 gives 7, -2 gives 1, and ±1
    // gives 0.
    for (Case c : {Case{-15, 7}, Case{15, -7}, Case{-1, 0}, Case{1, 0}, Case{-2, 1}, Case{0, 0}})
        EXPECT_EQ(PreampGainDb(c.value), c.db) << c.value;
}

TEST(EqMath, ReverbMixFallsWithTheCubeOfTheDistanceFromTheTop) {
    // The expected mix is -0.012 dB times the cube of 16 minus the position: 8 gives 8^3 = 512 and
    // 512 × 0.012 = 6.144, while 0 gives 4096 × 0.012 = 49.152.
    EXPECT_FLOAT_EQ(ReverbMixDb(16), 0.0f);
    EXPECT_FLOAT_EQ(ReverbMixDb(8), -6.144f);
    EXPECT_FLOAT_EQ(ReverbMixDb(0), -49.152f);
    EXPECT_FLOAT_EQ(ReverbMixDb(15), -0.012f);
}

TEST(EqMath, ReadoutsShowSliderValuesAndPercentages) {
    // The band readout shows the slider value negated, so position 4 reads -4 db and -15 reads 15
    // db.
    EXPECT_EQ(BandReadout("60Hz", 4), "60Hz -4 db");
    EXPECT_EQ(BandReadout("16000Hz", -15), "16000Hz 15 db");
    EXPECT_EQ(BandReadout("Gain", 0), "Gain 0 db");
    // The reverb percentage is position × 100 / 16: 8 gives 50, and 5 gives 500 / 16 = 31.
    EXPECT_EQ(ReverbReadout("Reverb", 8), "Reverb 50%");
    EXPECT_EQ(ReverbReadout("Reverb", 0), "Reverb 0%");
    EXPECT_EQ(ReverbReadout("Reverb", 16), "Reverb 100%");
    EXPECT_EQ(ReverbReadout("Reverb", 5), "Reverb 31%"); // integer division
}

TEST(EqMath, SnapAndArrowKeys) {
    // Only positions within one step of the centre snap to 0; ±2 and the ends stay where they are.
    for (int p : {-1, 0, 1})
        EXPECT_EQ(SnapToCentre(p), 0);
    for (int p : {-2, 2, 15, -15})
        EXPECT_EQ(SnapToCentre(p), p);

    // Band sliders are inverted and react only to left and right, while reverb steps by one for
    // both arrow pairs.
    EXPECT_EQ(BandSliderKey(0, TArrowKey::Right), -1); // raises the band value
    EXPECT_EQ(BandSliderKey(0, TArrowKey::Left), 1);
    EXPECT_FALSE(BandSliderKey(0, TArrowKey::Up).has_value());
    EXPECT_FALSE(BandSliderKey(0, TArrowKey::Down).has_value());
    EXPECT_EQ(ReverbSliderKey(4, TArrowKey::Right), 5);
    EXPECT_EQ(ReverbSliderKey(4, TArrowKey::Up), 5);
    EXPECT_EQ(ReverbSliderKey(4, TArrowKey::Left), 3);
    EXPECT_EQ(ReverbSliderKey(4, TArrowKey::Down), 3);
}

TEST(EqMath, BandTableAndCaptionOffsets) {
    const int freq[] = {30, 60, 180, 360, 600, 1000, 3000, 6000, 12000, 16000};
    for (int i = 0; i < EqBandCount; ++i)
        EXPECT_EQ(EqBandTable[size_t(i)].Frequency, freq[i]);
    EXPECT_STREQ(EqBandTable[5].Caption, "1k");
    EXPECT_STREQ(EqBandTable[9].Hint, "16000Hz");

    const TEqBandLayout l = LayoutBands(345, 10, 20);
    // step 34.5: x0 = 10 + round(7.25); then round(34.5 * n) with ties to even
    const int lefts[] = {17, 51, 86, 121, 155, 189, 224, 259, 293, 327};
    // Each caption sits the listed number of pixels to the right of its slider's left edge.
    const int offsets[] = {4, 4, 0, 0, 0, 4, 4, 4, 4, 2};
    for (int i = 0; i < EqBandCount; ++i) {
        EXPECT_EQ(l.SliderLeft[size_t(i)], lefts[i]) << i;
        EXPECT_EQ(l.CaptionLeft[size_t(i)], lefts[i] + offsets[i]) << i;
    }
}

TEST(EqMath, EverySliderSitsUnderItsBandOnTheCurve) {
    const std::array<int, EqBandCount> flat{};
    for (int w : {345, 400, 517, 1000}) {
        const TEqBandLayout l = LayoutBands(w, 7, 22);
        const auto pts = EqCurvePoints(w, 80, flat);
        for (int b = 0; b < EqBandCount; ++b) {
            // Points 3b+1 and 3b+2 flank band b on the curve. Their midpoint plus the 7-pixel left
            // offset given to LayoutBands is the band centre, and a 22-wide slider's centre is its
            // left edge plus 11.
            const double band = 7 + (pts[size_t(3 * b + 1)].x() + pts[size_t(3 * b + 2)].x()) / 2;
            EXPECT_LE(std::abs(l.SliderLeft[size_t(b)] + 11 - band), 1.0) << w << " band " << b;
        }
    }
}

TEST(EqMath, ReverbLabelIsCentredBetweenSwitchAndGrip) {
    // The expected top works out to 20 + (170 - 20 - 12 - 50) / 2 = 20 + 44 = 64.
    const TReverbLabelPos p = PlaceReverbLabel(400, 170, 14, 50, 20, 12);
    EXPECT_EQ(p.Left, 378);
    EXPECT_EQ(p.Top, 20 + (170 - 20 - 12 - 50) / 2);
}

TEST(EqCurve, FlatBandsGiveAStraightLineAlongTheMiddle) {
    const std::array<int, EqBandCount> flat{};
    const auto pts = EqCurvePoints(345, 72, flat);
    // With flat bands, every point sits at half the height, 72 / 2 = 36.
    for (const QPointF& p : pts)
        EXPECT_EQ(p.y(), 36.0);
    EXPECT_EQ(pts[0].x(), 0.0);
    EXPECT_EQ(pts[30].x(), 345.0);
    // half = round(17.25) = 17, d = round(2.5) = 2, band 1 at 17 + round(34.5) = 51
    EXPECT_EQ(pts[1].x(), 15.0);
    EXPECT_EQ(pts[2].x(), 19.0);
    EXPECT_EQ(pts[4].x(), 49.0);
    EXPECT_EQ(pts[5].x(), 53.0);
    EXPECT_EQ(pts[3].x(), 34.0); // midpoint of 19 and 49
    // Band 9 sits at 17 + round(310.5) = 17 + 310 = 327 with ties to even, and its right control
    // point is 2 further on.
    EXPECT_EQ(pts[29].x(), 327.0 + 2);
}

TEST(EqCurve, OneBandLiftsOnlyItsOwnControlPoints) {
    std::array<int, EqBandCount> v{};
    v[0] = 15; // slider at the top
    auto pts = EqCurvePoints(400, 72, v);
    EXPECT_EQ(pts[1].y(), 6.0); // 36 - 15 * 72 / 36
    EXPECT_EQ(pts[2].y(), 6.0);
    EXPECT_EQ(pts[3].y(), 21.0); // halfway to the flat band 1
    EXPECT_EQ(pts[4].y(), 36.0);
    EXPECT_EQ(pts[1].x(), 20.0 - 3); // d = round(400 / 345 * 2.5) = 3

    v[0] = 0;
    v[9] = -15;
    pts = EqCurvePoints(400, 100, v);
    EXPECT_EQ(pts[28].y(), 92.0); // 50 + 41.67 rounded
    // The end point stays on the middle line however far the last band moves.
    EXPECT_EQ(pts[30].y(), 50.0);
}

TEST(EqCurve, GainLineUsesTheRawPositionAndAPaleHighlight) {
    // Unlike the bands, the gain line is not negated: y = 36 - position × 72 / 36, so -15 gives 66
    // and 15 gives 6.
    EXPECT_EQ(EqGainLineY(72, -15), 66); // gain raised: below the middle
    EXPECT_EQ(EqGainLineY(72, 15), 6);
    EXPECT_EQ(EqGainLineY(72, 0), 36);
    // The exact highlight colours are pinned, and white maps to 254 rather than staying 255.
    EXPECT_EQ(EqGainLineColor(MakeColor(0, 120, 215)), MakeColor(101, 173, 230));
    EXPECT_EQ(EqGainLineColor(clWhite), MakeColor(254, 254, 254));
}

TEST(EqCurve, PaintsTheCurveAndADottedGainLine) {
    QImage img(345, 72, QImage::Format_RGB32);
    img.fill(Qt::black);
    std::array<int, EqBandCount> v{};
    v[4] = 15;
    {
        QPainter p(&img);
        PaintEqCurve(p, 345, 72, v, -15, MakeColor(0, 0, 255));
    }
    // The segment through band 4's control points (row 6) between midpoints at row 21
    // peaks at 21 + 0.75 * (6 - 21) = 9.75; far bands stay on the middle line.
    const int cx = 17 + 138;
    int top = -1;
    for (int y = 0; y < 72 && top < 0; ++y)
        if (qBlue(img.pixel(cx, y)) > 60) top = y;
    EXPECT_GE(top, 8);
    EXPECT_LE(top, 10);
    // Band 0 is flat, so the curve crosses the middle rows 35 and 36 there, and row 20 above it
    // stays black.
    EXPECT_GT(qBlue(img.pixel(17, 35)) + qBlue(img.pixel(17, 36)), 100);
    EXPECT_EQ(img.pixel(17, 20) & 0xFFFFFF, 0u);
    // Dotted: some pixels of row 66 are lit, some are not.
    int lit = 0;
    // Row 66 is where EqGainLineY puts position -15 at height 72.
    for (int x = 0; x < 345; ++x)
        lit += (img.pixel(x, 66) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 60);
    EXPECT_LT(lit, 300);
}
