#include "Spectrum.h"
#include "PixelHelpers.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {
struct Frame {
    TFFTData d{};
    Frame& at(int k, float v) {
        d[k] = v;
        return *this;
    }
};
constexpr QRgb kBg = 0x000000, kPen = 0xFFFFFF, kPeak = 0xFFFF00; // as QRgb without alpha
} // namespace

TEST(Spectrum, SilenceDrawsOnlyTheBackground) {
    TSpectrum s(100, 60);
    s.BkgColor = MakeColor(10, 20, 30);
    Frame f;
    s.Draw(nullptr, f.d, 0, 0);
    const QImage& img = s.Buffer();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(Px(img, x, y), 0x0A141Eu) << x << "," << y;
}

TEST(Spectrum, FullMagnitudeIsCappedBelowTheTop) {
    TSpectrum s(100, 60);
    Frame f;
    f.at(0, 1.0f); // 500 pixels, more than the buffer holds
    s.Draw(nullptr, f.d, 0, 0);
    EXPECT_EQ(s.FallOff()[0], 58);
    EXPECT_EQ(s.Peaks()[0], 58);
    const QImage& img = s.Buffer();
    EXPECT_EQ(Px(img, 0, 1), kBg);
    EXPECT_EQ(Px(img, 0, 2), kPen); // the bar covers the peak line of the same height
    EXPECT_EQ(Px(img, 0, 59), kPen);
    EXPECT_EQ(Px(img, 1, 30), kBg); // one pixel wide, then a gap
    // Exactly the buffer height is not capped: the bar fills the column.
    TSpectrum t(100, 50);
    f.at(0, 0.1f);
    t.Draw(nullptr, f.d, 0, 0);
    EXPECT_EQ(t.FallOff()[0], 50);
    EXPECT_EQ(Px(t.Buffer(), 0, 0), kPen);
}

TEST(Spectrum, BarsFallByLineFallAndPeaksByPeakFall) {
    TSpectrum s(100, 60);
    Frame loud, quiet;
    loud.at(0, 0.1f); // 50 pixels
    s.Draw(nullptr, loud.d, 0, 0);
    for (int frame = 1; frame <= 20; ++frame) {
        s.Draw(nullptr, quiet.d, 0, 0);
        EXPECT_EQ(s.FallOff()[0], std::max(50 - 3 * frame, 0)) << frame;
        EXPECT_EQ(s.Peaks()[0], 50 - frame) << frame;
    }
    // After two quiet frames: bar 44, peak 48, a background gap between them.
    TSpectrum t(100, 60);
    t.Draw(nullptr, loud.d, 0, 0);
    t.Draw(nullptr, quiet.d, 0, 0);
    t.Draw(nullptr, quiet.d, 0, 0);
    const QImage& img = t.Buffer();
    EXPECT_EQ(Px(img, 0, 60 - 48), kPeak);
    EXPECT_EQ(Px(img, 0, 60 - 47), kBg);
    EXPECT_EQ(Px(img, 0, 60 - 44), kPen);
    EXPECT_EQ(Px(img, 0, 59), kPen);
}

TEST(Spectrum, ColumnsReadEveryDrawResEntryAndSitAtTheirPitch) {
    struct Case {
        int width;
        int drawRes;
    };
    // 1025 / W rounded with ties to even.
    for (Case c : {Case{100, 10}, Case{410, 2}, Case{10, 102}, Case{2, 512}, Case{4100, 0}}) {
        TSpectrum s(c.width, 20);
        Frame f;
        s.Draw(nullptr, f.d, 0, 0);
        EXPECT_EQ(s.DrawRes, c.drawRes) << c.width;
    }
    TSpectrum s(100, 60);
    s.ColWidth = 2;
    Frame f;
    f.at(30, 0.0201f); // column 3 with DrawRes 10: 10 pixels
    s.Draw(nullptr, f.d, 0, 0);
    EXPECT_EQ(s.FallOff()[3], 10);
    EXPECT_EQ(s.FallOff()[2], 0);
    const QImage& img = s.Buffer();
    EXPECT_EQ(Px(img, 8, 55), kBg);
    EXPECT_EQ(Px(img, 9, 55), kPen); // column 3 starts at 3 * (2 + 1)
    EXPECT_EQ(Px(img, 10, 55), kPen);
    EXPECT_EQ(Px(img, 11, 55), kBg);
    EXPECT_EQ(Px(img, 9, 49), kBg);
    EXPECT_EQ(Px(img, 9, 50), kPen);
}

TEST(Spectrum, LineAndDotModes) {
    Frame f;
    f.at(0, 0.0201f); // 10 pixels
    TSpectrum lines(100, 60);
    lines.DrawType = 1;
    lines.Draw(nullptr, f.d, 0, 0);
    // The line from the bottom edge stops short of its end; the peak pixel sits on the end.
    EXPECT_EQ(Px(lines.Buffer(), 0, 50), kPeak);
    EXPECT_EQ(Px(lines.Buffer(), 0, 51), kPen);
    EXPECT_EQ(Px(lines.Buffer(), 0, 59), kPen);

    TSpectrum dots(100, 60);
    dots.DrawType = 2;
    dots.Draw(nullptr, f.d, 0, 0);
    EXPECT_EQ(Px(dots.Buffer(), 0, 50), kPeak);
    EXPECT_EQ(Px(dots.Buffer(), 0, 51), kBg);
}

TEST(Spectrum, ResizeKeepsHeightsAndZeroWidthDrawsNothing) {
    TSpectrum s(10, 60);
    Frame f;
    f.at(0, 0.0201f);
    s.Draw(nullptr, f.d, 0, 0);
    s.SetResize(20, 60);
    EXPECT_EQ(s.FallOff().size(), 20u);
    EXPECT_EQ(s.FallOff()[0], 10);
    EXPECT_EQ(s.FallOff()[19], 0);
    s.SetResize(0, 60);
    s.Draw(nullptr, f.d, 0, 0); // must not divide by zero or touch memory
    EXPECT_TRUE(s.FallOff().empty());
}

TEST(Spectrum, CopiesTheBufferToTheTargetInOneBlock) {
    TSpectrum s(50, 40);
    Frame f;
    f.at(0, 0.05f);
    QImage target(80, 60, QImage::Format_RGB32);
    target.fill(Qt::red);
    {
        QPainter p(&target);
        s.Draw(&p, f.d, 0, 0);
    }
    EXPECT_EQ(target.copy(0, 0, 50, 40), s.Buffer());
    EXPECT_EQ(Px(target, 60, 50), 0xFF0000u);
}
