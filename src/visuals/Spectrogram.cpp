/*
 * Each Draw writes one column of the scrolling picture. Every row takes the FFT entry that
 * EntryForRow picks, turns its magnitude into a palette index, stores that palette colour, and
 * then paints the next column with the marker. UpdatePalette rebuilds the palette from BkgColor
 * and clears, so a resize, a palette change and Reset all leave a buffer filled with entry 0.
 */
#include "Spectrogram.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

TSpectrogram::TSpectrogram(int Width, int Height) {
    SetResize(Width, Height);
}

void TSpectrogram::SetResize(int myWidth, int myHeight) {
    VisBuff = QImage(std::max(myWidth, 0), std::max(myHeight, 0), QImage::Format_RGB32);
    // Keeps the write column inside a narrower buffer. The clear in UpdatePalette sets the new
    // buffer's pixels.
    if (SpecPos >= VisBuff.width()) SpecPos = 0;
    UpdatePalette();
}

void TSpectrogram::UpdatePalette() {
    const int bR = ColorR(BkgColor), bG = ColorG(BkgColor), bB = ColorB(BkgColor);
    // The steps are single precision, as the colour table always was.
    const float stepR = float(bR) / 63.0f, stepG = float(bG) / 63.0f;
    const float stepB = float(255 - bB) / 63.0f;
    for (int i = 0; i < 64; ++i) {
        const float fi = float(i);
        const int r = std::max(bR - RoundEven(stepR * fi), 0);
        const int g = std::max(bG - RoundEven(stepG * fi), 0);
        // Example with a black background: red and green stay 0, and blue climbs by about 4.05 a
        // step to 255 at entry 63.
        const int b = std::min(bB + RoundEven(stepB * fi), 255);
        pal[size_t(i)] = qRgb(r, g, b);
        pal[size_t(64 + i)] = qRgb(4 * i, 0, 255);
        pal[size_t(128 + i)] = qRgb(255, 4 * i, 252 - 4 * i);
        // Entry 255 comes out white. Draw uses it as the marker.
        pal[size_t(192 + i)] = qRgb(255, 255, std::min(4 * i + 4, 255));
    }
    Clear();
}

void TSpectrogram::Clear() {
    VisBuff.fill(pal[0]);
}

void TSpectrogram::Reset() {
    Clear();
    SpecPos = 0;
}

int TSpectrogram::EntryForRow(int r, int H) {
    const double t = H > 1 ? double(r) / (H - 1) : 0.0;
    // t = 0 gives entry 0, and t = 1 gives 40.96 + 1024 * 0.96 = 1024. Halfway up, t = 0.5 gives
    // about 50, so the lower half shows only the first fifty or so entries.
    const int k = RoundEven(t * 1024 * 0.04 + (std::pow(1025.0, t) - 1) * 0.96);
    if (k < 1) return 0;
    if (k > 1023) return 1024;
    return k;
}

void TSpectrogram::Draw(QPainter* dc, const TFFTData& FFTData, int X, int Y, bool Paused) {
    const int W = VisBuff.width(), H = VisBuff.height();
    if (W <= 0 || H <= 0) return;
    std::array<float, 1025> fft;
    std::copy(FFTData, FFTData + 1025, fft.begin());

    const int old = std::clamp(SpecPos, 0, W - 1);
    // When paused, SpecPos stays on old, so the marker overwrites the column just written.
    SpecPos = Paused ? old : (old + 1) % W;
    const QRgb marker = pal[255];
    for (int r = 0; r < H; ++r) {
        const float m = fft[size_t(EntryForRow(r, H))];
        // A negative or broken magnitude shows as silence instead of an undefined root.
        const double s = m > 0 ? std::sqrt(double(m)) * 765 : 0.0;
        // A magnitude of 0.01 gives 0.1 * 765 = 76. From about 1/9 upward the index is capped at
        // 255.
        const int v = s >= 255 ? 255 : int(s);
        // Row r counts from the bottom, so the lowest entries appear at the bottom of the image.
        QRgb* row = reinterpret_cast<QRgb*>(VisBuff.scanLine(H - 1 - r));
        row[old] = pal[size_t(v)];
        row[SpecPos] = marker;
    }
    if (dc) dc->drawImage(QPoint(X, Y), VisBuff);
}
