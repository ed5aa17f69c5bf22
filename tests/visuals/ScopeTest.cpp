#include "CircleScope.h"
#include "DualOscilloscope.h"
#include "Oscilloscope.h"
#include "PixelHelpers.h"

#include <QPainter>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {
uint32_t Word(int left, int right) {
    return uint16_t(int16_t(left)) | uint32_t(uint16_t(int16_t(right))) << 16;
}
void FillWords(TWaveData& d, uint32_t w, int count = 528) {
    for (int i = 0; i < count; ++i)
        d[i] = w;
}
} // namespace

TEST(ScopeSamples, MonoMixAndChannels) {
    const uint32_t w = Word(32767, -32768);
    EXPECT_EQ(TScopeRenderer::LeftSample(w), 32767);
    EXPECT_EQ(TScopeRenderer::RightSample(w), -32768);
    EXPECT_NEAR(TScopeRenderer::MonoSample(w), 0.0, 1e-5);
    EXPECT_NEAR(TScopeRenderer::MonoSample(Word(32767, 32767)), 0.5, 1e-4);
}

// A flat white line at Y: after the blur its row holds a quarter of the light and the row
// above three quarters (the smoke rises one row per frame).
TEST(Oscilloscope, SilenceIsAStraightLineAtY) {
    TOscilloscope o(256, 100);
    o.SetResize(256, 100);
    EXPECT_EQ(o.ScopeOff, 100);
    TWaveData d{};
    o.Draw(nullptr, d, 0, 50);
    const QImage& img = o.Buffer();
    for (int x = 1; x < 254; ++x) {
        ASSERT_EQ(Blue(img, x, 49), 191) << x;
        ASSERT_EQ(Blue(img, x, 50), 63) << x;
        ASSERT_EQ(Blue(img, x, 51), 0) << x;
        ASSERT_EQ(Blue(img, x, 48), 0) << x;
    }
    EXPECT_EQ(Blue(img, 255, 50), 0); // the polyline leaves out its last point
}

TEST(Oscilloscope, FullScaleReachesBothEdges) {
    TOscilloscope o(256, 100);
    o.SetResize(256, 100);
    o.DrawType = 2;
    TWaveData d{};
    for (int i = 0; i < 256; ++i)
        d[i] = i % 2 ? Word(32767, 32767) : Word(-32768, -32768);
    o.Draw(nullptr, d, 0, 50);
    const QImage& img = o.Buffer();
    EXPECT_EQ(LowestLitRow(img, 0, 255, 0, 99), 99); // 0.49998 * 100 -> +49
    EXPECT_EQ(HighestLitRow(img, 0, 255, 0, 99), 0); // -0.50001 * 100 -> -50
    // Opposite channels cancel in the mono mix.
    TOscilloscope flat(256, 100);
    flat.SetResize(256, 100);
    flat.DrawType = 2;
    FillWords(d, Word(32767, -32768));
    flat.Draw(nullptr, d, 0, 50);
    EXPECT_EQ(LowestLitRow(flat.Buffer(), 0, 255, 0, 99), 50);
    EXPECT_EQ(HighestLitRow(flat.Buffer(), 0, 255, 0, 99), 49);
}

TEST(Oscilloscope, FilledModeFillsBetweenTraceAndBaseline) {
    TOscilloscope o(256, 100);
    o.SetResize(256, 100);
    o.DrawType = 1;
    TWaveData d{};
    FillWords(d, Word(16384, 16384)); // +0.25 * 100 = 25 below the zero line
    o.Draw(nullptr, d, 0, 50);
    const QImage& img = o.Buffer();
    for (int y = 51; y <= 73; ++y)
        ASSERT_EQ(Blue(img, 128, y), 255) << y;
    EXPECT_EQ(LowestLitRow(img, 128, 128, 0, 99), 75);
    EXPECT_EQ(Blue(img, 128, 80), 0);
}

// With FrameClear a frame depends on its own data only, however the frames before it looked;
// without it the earlier traces keep rising as smoke.
TEST(Scopes, ClearedFramesForgetEarlierFramesUnclearedOnesKeepTheirSmoke) {
    TWaveData loud{}, quiet{}, medium{};
    for (int i = 0; i < 528; ++i) {
        loud[i] = Word(i % 3 ? 30000 : -30000, i % 5 ? -20000 : 25000);
        medium[i] = Word(9000, -4000);
    }
    auto run = [&](auto make, auto draw, bool clear) {
        auto a = make(), b = make();
        a.FrmClear = b.FrmClear = clear;
        draw(a, loud);
        a.BkgColor = MakeColor(0, 0, 40); // a new background on the way must be honoured
        b.BkgColor = MakeColor(0, 0, 40);
        draw(a, quiet);
        draw(a, medium);
        draw(b, medium);
        return a.Buffer() == b.Buffer();
    };
    auto osc = [] {
        TOscilloscope o(300, 120);
        o.SetResize(300, 120);
        return o;
    };
    auto drawOsc = [](TOscilloscope& o, const TWaveData& d) { o.Draw(nullptr, d, 0, 60); };
    EXPECT_TRUE(run(osc, drawOsc, true));
    EXPECT_FALSE(run(osc, drawOsc, false));

    auto circle = [] { return TCircleScope(200, 200); };
    auto drawCircle = [](TCircleScope& c, const TWaveData& d) { c.Draw(nullptr, d, 100, 100); };
    EXPECT_TRUE(run(circle, drawCircle, true));

    auto dual = [] {
        TDualOscilloscope s(640, 360);
        s.SetResize(640, 360);
        return s;
    };
    auto drawDual = [](TDualOscilloscope& s, const TWaveData& d) { s.Draw(nullptr, d); };
    EXPECT_TRUE(run(dual, drawDual, true));
    EXPECT_FALSE(run(dual, drawDual, false));
}

TEST(CircleScope, SilenceIsARingOfScopeRad) {
    TCircleScope c(100, 100);
    c.ScopeRad = 22;
    TWaveData d{};
    c.Draw(nullptr, d, 50, 50);
    const QImage& img = c.Buffer();
    EXPECT_EQ(LowestLitRow(img, 0, 99, 0, 99), 72); // point 0 straight below the centre
    EXPECT_TRUE(Lit(img, 50, 72));
    EXPECT_FALSE(Lit(img, 50, 50)); // hollow in line mode
    // A loud signal swells the ring by ScopeOff * m.
    FillWords(d, Word(16384, 16384)); // +0.25 * 30 = 7
    c.Draw(nullptr, d, 50, 50);
    EXPECT_EQ(LowestLitRow(c.Buffer(), 0, 99, 0, 99), 79);
}

TEST(CircleScope, LineModesCloseTheRingDotsDoNot) {
    // Only the last trace point is loud: closing the ring replaces it by point 0.
    TWaveData d{};
    d[255 * 2] = Word(32767, 32767); // radius 22 + 14, just right of straight down
    for (int mode : {0, 1}) {
        TCircleScope ring(100, 100);
        ring.ScopeRad = 22;
        ring.DrawType = mode;
        ring.Draw(nullptr, d, 50, 50);
        EXPECT_EQ(LowestLitRow(ring.Buffer(), 0, 99, 0, 99), 72) << mode;
    }
    TCircleScope dots(100, 100);
    dots.ScopeRad = 22;
    dots.DrawType = 2;
    dots.Draw(nullptr, d, 50, 50);
    EXPECT_EQ(LowestLitRow(dots.Buffer(), 0, 99, 0, 99), 85);
    EXPECT_TRUE(Lit(dots.Buffer(), 52, 85));
    EXPECT_FALSE(Lit(dots.Buffer(), 51, 72)); // separate dots, no joining lines
}

TEST(DualOscilloscope, LargeAreasGetACappedCentredBuffer) {
    TDualOscilloscope s(2560, 1440);
    EXPECT_EQ(s.Buffer().size(), QSize(1920, 1080));
    s.SetResize(2560, 1440);
    EXPECT_EQ(s.Buffer().size(), QSize(1920, 1080));
    EXPECT_EQ(s.ScopeOff, 270);
    EXPECT_EQ(s.TargetOrigin(), QPoint(320, 180));

    QImage target(2560, 1440, QImage::Format_RGB32);
    target.fill(Qt::red);
    TWaveData d{};
    {
        QPainter p(&target);
        s.Draw(&p, d);
    }
    EXPECT_EQ(Px(target, 319, 700), 0xFF0000u);
    EXPECT_EQ(Px(target, 320, 700), 0x000000u);
    EXPECT_EQ(Px(target, 2239, 1259), 0x000000u);
    EXPECT_EQ(Px(target, 2240, 1259), 0xFF0000u);

    s.SetResize(800, 600);
    EXPECT_EQ(s.Buffer().size(), QSize(800, 600));
    EXPECT_EQ(s.TargetOrigin(), QPoint(0, 0));
    s.SetResize(-5, 3000);
    EXPECT_EQ(s.Buffer().width(), 0);
    s.Draw(nullptr, d);
}

TEST(DualOscilloscope, FontColourContrastsWithTheBackground) {
    TDualOscilloscope s(10, 10);
    s.SetBackColor(clWhite);
    EXPECT_EQ(s.FontColor, MakeColor(152, 152, 152));
    s.SetBackColor(clBlack);
    EXPECT_EQ(s.FontColor, MakeColor(101, 101, 101));
}

TEST(DualOscilloscope, SilenceDrawsCentreLineAndTwoFlatTraces) {
    TDualOscilloscope s(800, 401);
    s.SetResize(800, 401);
    s.SetBackColor(clBlack);
    TWaveData d{};
    s.Draw(nullptr, d);
    const QImage& img = s.Buffer();
    const int yT = 100, yB = 301, mid = 200; // 401 * 0.75 = 300.75 -> 301
    // Rows carry the blurred line: three quarters above, one quarter on it.
    EXPECT_EQ(Blue(img, 100, yT - 1), 191);
    EXPECT_EQ(Blue(img, 100, yT), 63);
    EXPECT_EQ(Blue(img, 100, yB - 1), 191);
    EXPECT_EQ(Blue(img, 100, mid - 1), 101 * 3 / 4);
    EXPECT_EQ(LowestLitRow(img, 0, 399, 0, mid - 2), yT);
    EXPECT_EQ(LowestLitRow(img, 0, 399, mid + 1, 400), yB);
}

TEST(DualOscilloscope, ChannelsMoveTheirOwnTraceInOppositeDirections) {
    TDualOscilloscope s(800, 400);
    s.SetResize(800, 400); // ScopeOff 100
    s.DrawType = 2;
    TWaveData d{};
    FillWords(d, Word(32767, -32768));
    s.Draw(nullptr, d);
    const QImage& img = s.Buffer();
    // Left: +49 below the top zero line (2x2 squares); right: -50 above the bottom one.
    EXPECT_EQ(LowestLitRow(img, 0, 399, 0, 190), 100 + 49 + 1);
    EXPECT_EQ(HighestLitRow(img, 0, 399, 0, 190), 100 + 49 - 1);
    EXPECT_EQ(LowestLitRow(img, 0, 399, 210, 399), 300 - 50 + 1);
}

TEST(DualOscilloscope, LabelsSitAtTheRightOfEachHalf) {
    TDualOscilloscope s(800, 400);
    s.SetResize(800, 400);
    s.FrmClear = true;
    TWaveData d{};
    s.Draw(nullptr, d);
    const QImage& img = s.Buffer();
    // Text pixels appear in the right part of the top band of each half.
    EXPECT_GE(HighestLitRow(img, 600, 790, 0, 40), 0);
    EXPECT_GE(HighestLitRow(img, 600, 790, 201, 240), 0);
    EXPECT_EQ(HighestLitRow(img, 0, 500, 0, 40), -1);
}

// A frame drawn on what the last frames left must be the frame drawn from scratch (the
// background, the traces, one blur over the whole buffer), and a window that copies only the
// reported rectangles must see every pixel that changed, whatever came before: a loud
// frame, a new background, silence, another drawing mode.
TEST(DualOscilloscope, PartialFramesMatchWholeFramesAndReportEveryChange) {
    TWaveData silent{}, loud{}, tone{}, spikes{};
    for (int i = 0; i < 2049; ++i) {
        loud[i] = Word(i % 3 ? 30000 : -30000, i % 5 ? -20000 : 25000);
        tone[i] = Word(int(12000 * std::sin(i / 9.0)), int(-8000 * std::sin(i / 7.0)));
        spikes[i] = Word(i % 64 == 0 ? 32767 : 0, i % 96 == 0 ? -32768 : 0);
    }
    struct TFrame {
        const TWaveData* Data;
        TColor Back;
        int Type;
        int Scale = 1; // times the usual amplitude: 3 reaches the labels and the centre line
    };
    const TColor navy = MakeColor(0, 0, 40);
    const TFrame frames[] = {{&silent, clBlack, 0}, {&loud, clBlack, 0},    {&silent, clBlack, 0},
                             {&tone, clBlack, 0},   {&tone, navy, 0},        {&silent, navy, 0},
                             {&spikes, navy, 0},    {&tone, navy, 1},        {&loud, navy, 2},
                             {&spikes, clBlack, 2}, {&tone, clBlack, 0},     {&silent, clBlack, 0},
                             {&loud, clBlack, 0, 3}, {&tone, clBlack, 0},    {&tone, clBlack, 0},
                             {&spikes, clBlack, 1, 3}, {&spikes, clBlack, 2, 3}, {&silent, clBlack, 0}};
    // The default size, full screen, a larger screen (capped), and widths off the cell grid.
    for (const QSize size : {QSize(400, 170), QSize(1920, 1080), QSize(2560, 1440), QSize(333, 97),
                             QSize(2, 5)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        TDualOscilloscope s(size.width(), size.height());
        s.SetResize(size.width(), size.height());
        for (size_t f = 0; f < std::size(frames); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const QImage before = s.Buffer().copy();
            s.SetBackColor(frames[f].Back);
            s.DrawType = frames[f].Type;
            s.ScopeOff = s.Buffer().height() / 4 * frames[f].Scale;
            s.Draw(nullptr, *frames[f].Data);

            TDualOscilloscope whole(size.width(), size.height());
            whole.SetResize(size.width(), size.height());
            whole.SetBackColor(frames[f].Back);
            whole.DrawType = frames[f].Type;
            whole.ScopeOff = s.ScopeOff;
            whole.DrawClear(nullptr);
            whole.FrmClear = false; // no clear of its own: one blur over everything
            whole.Draw(nullptr, *frames[f].Data);
            ASSERT_EQ(s.Buffer(), whole.Buffer());

            const QImage& after = s.Buffer();
            const std::vector<uint8_t> changedRows = s.ChangedRows();
            ASSERT_EQ(changedRows.size(), size_t(after.height()));
            for (const int columns : {1, 4, 64}) {
                std::vector<uint8_t> changed(size_t(after.width()) * size_t(after.height()), 0);
                for (const QRect& r : s.ChangedRects(columns)) {
                    ASSERT_TRUE(after.rect().contains(r)) << columns;
                    for (int y = r.top(); y <= r.bottom(); ++y) {
                        ASSERT_TRUE(changedRows[size_t(y)]) << y;
                        std::fill_n(changed.begin() + std::ptrdiff_t(y) * after.width() + r.left(), r.width(), 1);
                    }
                }
                for (int y = 0; y < after.height(); ++y) {
                    const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
                    const auto* now = reinterpret_cast<const QRgb*>(after.constScanLine(y));
                    for (int x = 0; x < after.width(); ++x) {
                        if (was[x] != now[x] && !changed[size_t(y) * size_t(after.width()) + size_t(x)]) {
                            FAIL() << columns << " columns: " << x << "," << y << " changed unreported";
                        }
                    }
                }
            }
        }
    }
}

// Traces that pass just above, below or through the centre line and the labels, which stay
// in the buffer between frames: each frame, and the quiet frame after it, is still the frame
// drawn whole, where the blur mixes the two and where it does not.
TEST(DualOscilloscope, TracesBesideTheLineAndLabelsMatchWholeFrames) {
    const int W = 400, H = 170;
    const int yT = H / 4, yB = RoundEven(H * 0.75); // the traces' zero rows
    const int labelTop = 5, rightLabelTop = H / 2 + 5;
    TDualOscilloscope s(W, H);
    s.SetResize(W, H);
    auto matchesWhole = [&](const TWaveData& d) {
        s.Draw(nullptr, d);
        TDualOscilloscope whole(W, H);
        whole.SetResize(W, H);
        whole.ScopeOff = s.ScopeOff;
        whole.DrawClear(nullptr);
        whole.FrmClear = false;
        whole.Draw(nullptr, d);
        return s.Buffer() == whole.Buffer();
    };
    // Flat traces at the rows asked for: with ScopeOff 65535 a sample moves its trace by
    // itself (give or take the rounding, which the ranges of rows allow for).
    s.ScopeOff = 65535;
    TWaveData moved{};
    auto flat = [&](int left, int right) -> const TWaveData& {
        FillWords(moved, Word(left, right), 2049);
        return moved;
    };
    const TWaveData silent{};
    struct TCase {
        const char* What;
        int From, To; // rows of the moved trace
        bool Top;     // the left channel's trace, else the right's
    };
    const TCase cases[] = {{"above the centre line", H / 2 - 5, H / 2 + 1, true},
                           {"below the centre line", H / 2 - 1, H / 2 + 4, false},
                           {"at the left label", labelTop - 3, labelTop + 3, true},
                           {"at the right label", rightLabelTop - 4, rightLabelTop + 2, false}};
    for (const TCase& c : cases) {
        for (int row = c.From; row <= c.To; ++row) {
            SCOPED_TRACE(std::string(c.What) + ", row " + std::to_string(row));
            ASSERT_TRUE(matchesWhole(silent));
            ASSERT_TRUE(matchesWhole(silent)); // the line and labels now kept
            ASSERT_TRUE(matchesWhole(c.Top ? flat(row - yT, 0) : flat(0, row - yB)));
            ASSERT_TRUE(matchesWhole(silent));
        }
    }
}

// What the screen is sent stays small: silence after silence changes only the rows around
// the flat traces (the centre line and the labels stay as they were), and few rectangles
// carry it.
TEST(DualOscilloscope, SilenceReportsOnlyTheRowsAroundTheTraces) {
    TDualOscilloscope s(1920, 1080);
    s.SetResize(1920, 1080);
    TWaveData silent{};
    s.Draw(nullptr, silent);
    s.Draw(nullptr, silent);
    int flagged = 0;
    for (const uint8_t c : s.ChangedRows()) flagged += c;
    EXPECT_LT(flagged, 1080 / 6);
    EXPECT_FALSE(s.ChangedRows()[1080 * 3 / 8]);
    for (const int row : {10, 30, 539, 540, 560})
        EXPECT_FALSE(s.ChangedRows()[size_t(row)]) << row;
    int64_t area = 0;
    const std::vector<QRect> rects = s.ChangedRects(4);
    for (const QRect& r : rects) area += int64_t(r.width()) * r.height();
    EXPECT_LE(rects.size(), 12u);
    EXPECT_LT(area, int64_t(1920) * 1080 / 6);
}

// The mono scopes share the partial clear and blur: the same comparison with a whole frame.
TEST(Oscilloscope, PartialFramesMatchWholeFrames) {
    TWaveData silent{}, tone{};
    for (int i = 0; i < 2049; ++i) tone[i] = Word(int(20000 * std::sin(i / 5.0)), int(9000 * std::cos(i / 3.0)));
    const TWaveData* data[] = {&tone, &silent, &tone, &tone, &silent};
    TOscilloscope o(300, 90);
    TCircleScope c(300, 90);
    for (size_t f = 0; f < std::size(data); ++f) {
        o.DrawType = c.DrawType = int(f % 3);
        o.Draw(nullptr, *data[f], 0, 45);
        c.Draw(nullptr, *data[f], 150, 45);
        TOscilloscope wholeO(300, 90);
        TCircleScope wholeC(300, 90);
        wholeO.DrawType = wholeC.DrawType = int(f % 3);
        wholeO.FrmClear = wholeC.FrmClear = false;
        wholeO.Draw(nullptr, *data[f], 0, 45);
        wholeC.Draw(nullptr, *data[f], 150, 45);
        EXPECT_EQ(o.Buffer(), wholeO.Buffer()) << f;
        EXPECT_EQ(c.Buffer(), wholeC.Buffer()) << f;
    }
}
