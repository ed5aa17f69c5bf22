/*
 * Checks the spectrogram's 256-entry palette, its mapping from image rows to FFT bins, and how
 * each Draw works. A Draw writes one column at SpecPos, paints the next column in the palette's
 * last entry as a cursor, and wraps at the right edge.
 */
#include "Spectrogram.h"
#include "PixelHelpers.h"

#include <gtest/gtest.h>

TEST(Spectrogram, PaletteRampsFromTheBackgroundThroughBlueVioletYellowToWhite) {
    TSpectrogram s(10, 10);
    const auto& pal = s.Palette();
    struct Entry {
        int index;
        QRgb rgb;
    };
    for (Entry e : {Entry{0, 0x000000}, Entry{63, 0x0000FF}, Entry{64, 0x0000FF},
                    Entry{127, 0xFC00FF}, Entry{128, 0xFF00FC}, Entry{191, 0xFFFC00},
                    Entry{192, 0xFFFF04}, Entry{254, 0xFFFFFC}, Entry{255, 0xFFFFFF}})
        EXPECT_EQ(pal[size_t(e.index)] & 0xFFFFFF, e.rgb) << e.index;

    // A coloured background: the first quarter starts there and fades into blue.
    s.BkgColor = MakeColor(63, 126, 0);
    s.UpdatePalette();
    EXPECT_EQ(pal[0] & 0xFFFFFF, 0x3F7E00u);
    // Entry 32 of the first quarter moves each channel about halfway from the background (63, 126,
    // 0) to blue, giving 31, 62 and 130.
    EXPECT_EQ(pal[32] & 0xFFFFFF, qRgb(31, 62, 130) & 0xFFFFFF); // 255 / 63 * 32 = 129.52
    EXPECT_EQ(pal[63] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Px(s.Buffer(), 5, 5), 0x3F7E00u); // cleared to entry 0
}

TEST(Spectrogram, FrequencyAxisIsMostlyLogarithmic) {
    struct Row {
        int r, h, entry;
    };
    // t * 40.96 + (1025^t - 1) * 0.96, rounded; below 1 is 0, above 1023 is 1024.
    for (Row c : {Row{0, 101, 0}, Row{100, 101, 1024}, Row{50, 101, 50}, Row{25, 101, 15},
                  Row{1, 101, 0}, Row{99, 101, 958}, Row{0, 1, 0}})
        EXPECT_EQ(TSpectrogram::EntryForRow(c.r, c.h), c.entry) << c.r << "/" << c.h;
}

TEST(Spectrogram, WritesTheColumnThenMarksTheNextInWhite) {
    TSpectrogram s(3, 101);
    TFFTData f{};
    f[0] = 0.01f;   // sqrt * 765 = 76.5 -> 76
    f[1024] = 4.0f; // capped at 255
    s.Draw(nullptr, f, 0, 0, false);
    const QImage& img = s.Buffer();
    const auto& pal = s.Palette();
    // After one column is written, SpecPos moves to 1 and column 1 becomes the white cursor, while
    // column 2 is still untouched.
    EXPECT_EQ(s.SpecPos, 1);
    EXPECT_EQ(img.pixel(0, 100), pal[76]); // bottom row: entry 0
    EXPECT_EQ(img.pixel(0, 0), pal[255]);  // top row: entry 1024
    EXPECT_EQ(img.pixel(0, 50), pal[0]);
    for (int y = 0; y < 101; ++y)
        ASSERT_EQ(img.pixel(1, y), pal[255]) << y;
    EXPECT_EQ(img.pixel(2, 50), pal[0]);

    s.Draw(nullptr, f, 0, 0, false);
    s.Draw(nullptr, f, 0, 0, false);
    // Three draws on a 3-wide buffer bring SpecPos back to 0, and the third draw wrote column 2.
    EXPECT_EQ(s.SpecPos, 0); // wrapped at the right edge
    EXPECT_EQ(img.pixel(2, 100), pal[76]);
}

TEST(Spectrogram, PausedKeepsTheMarkerInPlaceAndWritesNothingNew) {
    TSpectrogram s(4, 20);
    TFFTData f{};
    f[0] = 1.0f;
    s.Draw(nullptr, f, 0, 0, false);
    const QImage before = s.Buffer().copy();
    for (int i = 0; i < 3; ++i)
        s.Draw(nullptr, f, 0, 0, true);
    EXPECT_EQ(s.SpecPos, 1);
    EXPECT_EQ(s.Buffer(), before);

    // Reset moves the cursor home and clears the buffer to entry 0.
    s.Reset();
    EXPECT_EQ(s.SpecPos, 0);
    EXPECT_EQ(s.Buffer().pixel(0, 19), s.Palette()[0]);
}

TEST(Spectrogram, BrokenInputAndEmptyBuffers) {
    TSpectrogram s(4, 20);
    TFFTData f{};
    f[0] = -1.0f; // a negative magnitude shows as silence
    s.Draw(nullptr, f, 0, 0, false);
    EXPECT_EQ(s.Buffer().pixel(0, 19), s.Palette()[0]);
    s.SpecPos = 99; // out of range after a shrink
    s.Draw(nullptr, f, 0, 0, false);
    EXPECT_LT(s.SpecPos, 4);
    // Zero-size and one-row buffers are only drawn to; the test passes if these calls return.
    s.SetResize(0, 0);
    s.Draw(nullptr, f, 0, 0, false);
    TSpectrogram one(5, 1);
    one.Draw(nullptr, f, 0, 0, false);
}
