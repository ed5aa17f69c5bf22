/*
 * Checks the about screen's animation: a random base colour and the peak, main and heart colours
 * taken from it, and a colour cycle over 65536 ticks in four phases. It also covers spectrum bars
 * that fall and smoke upward, text drawing and clicks. TickCount is replaced where a test needs
 * the cycle pinned, and at 49152 the filtered colour equals the original.
 */
#include "SpectrumAbout.h"
#include "PixelHelpers.h"

#include <gtest/gtest.h>

namespace {
// Only R, G and B are set; the other fields keep TARGB's defaults.
TARGB Argb(int r, int g, int b) {
    TARGB c;
    c.R = uint8_t(r);
    c.G = uint8_t(g);
    c.B = uint8_t(b);
    return c;
}
TColor Of(TARGB c) {
    return MakeColor(c.R, c.G, c.B);
}
} // namespace

TEST(SpectrumAbout, RandomBaseColourStaysInRangeAndDerivesTheOthers) {
    for (int i = 0; i < 20; ++i) {
        TSpectrumAbout a(210, 100);
        EXPECT_LE(a.OriginalColor.R, 254);
        EXPECT_LE(a.OriginalColor.G, 254);
        EXPECT_LE(a.OriginalColor.B, 254);
        EXPECT_EQ(a.PeakColor, Of(a.OriginalColor));
        EXPECT_EQ(a.MainColor, MixColor(clWhite, a.PeakColor, 127));
        EXPECT_EQ(a.HeartColor, MixColor(clRed, a.PeakColor, 204));
    }
}

TEST(SpectrumAbout, ColourCycleIsContinuousAcrossItsFourPhases) {
    TSpectrumAbout a(210, 100);
    a.SetOriginalColor(Argb(200, 100, 50));
    struct Step {
        uint32_t ticks;
        TColor colour;
    };
    // Each phase lasts 16384 ticks. With base (200, 100, 50), red falls from 200 to 0 across the
    // first phase while blue rises from 0 to 50, and 65536 wraps back to tick 0.
    for (Step s : {Step{0, MakeColor(200, 100, 0)}, Step{8192, MakeColor(100, 100, 25)},
                   Step{16384, MakeColor(0, 100, 50)}, Step{32768, MakeColor(200, 0, 50)},
                   Step{49152, MakeColor(200, 100, 50)}, Step{65535, MakeColor(200, 100, 0)},
                   Step{65536, MakeColor(200, 100, 0)}}) {
        a.CycleColors(s.ticks);
        EXPECT_EQ(Of(a.FilteredColor), s.colour) << s.ticks;
        EXPECT_EQ(a.PeakColor, s.colour) << s.ticks;
        EXPECT_EQ(a.MainColor, MixColor(clWhite, s.colour, 127)) << s.ticks;
    }
}

TEST(SpectrumAbout, BarsRiseFallAndSmokeUpward) {
    TSpectrumAbout a(210, 100);
    a.TickCount = [] { return 49152u; }; // phase 3 start: the original colour
    a.SetOriginalColor(Argb(0, 0, 200));
    // A 100-pixel client gives bars 90 high and 3 wide.
    EXPECT_EQ(a.SpecHeight, 90);
    EXPECT_EQ(a.ColWidth, 3);
    const QRgb main = ToPixel(a.MainColor) & 0xFFFFFF;

    TFFTData f{};
    f[3] = 1.0f; // bar 1 (stride 3), capped at SpecHeight
    a.Draw(nullptr, f, 2, 0);
    EXPECT_EQ(a.FallOff()[1], 90);
    EXPECT_EQ(a.FallOff()[0], 0);
    const QImage& img = a.Buffer();
    // Bar 1 covers columns 7..10 from row 10 down, its top line in the peak colour.
    EXPECT_EQ(Px(img, 8, 50), main);
    EXPECT_EQ(Px(img, 5, 50), 0u);           // column 6 only gets the widening smoke
    EXPECT_EQ(Blue(img, 8, 9), 200 * 3 / 4); // the peak line smoked one row up
    EXPECT_EQ(Px(img, 8, 99), 0u);           // the last row is background
    EXPECT_EQ(Px(img, 0, 50), 0u);           // and so is the first column

    TFFTData quiet{};
    a.Draw(nullptr, quiet, 2, 0);
    // Without input the bar falls 3 per frame, from 90 to 87.
    EXPECT_EQ(a.FallOff()[1], 87);
}

TEST(SpectrumAbout, TextClickAndBackground) {
    TSpectrumAbout a(210, 100);
    a.TickCount = [] { return 49152u; };
    a.SetOriginalColor(Argb(0, 200, 0));
    const QImage before = a.Buffer().copy();
    a.TextToScreen(nullptr, QString(), 18, 105, 54);
    EXPECT_EQ(a.Buffer(), before);
    a.TextToScreen(nullptr, "Orvessa 0.1.0", 18, 105, 54);
    EXPECT_GE(HighestLitRow(a.Buffer(), 60, 150, 20, 60), 0);

    // A click paints a mark in the heart colour at the point, and changing the background repaints
    // it away.
    a.Click(QPoint(30, 80));
    EXPECT_EQ(Px(a.Buffer(), 30, 80), ToPixel(a.HeartColor) & 0xFFFFFF);
    EXPECT_EQ(Px(a.Buffer(), 30, 90), 0u);

    a.SetBackColor(MakeColor(1, 2, 3));
    EXPECT_EQ(Px(a.Buffer(), 30, 80), 0x010203u);
}
