/*
 * Each Draw maps buffer column i to FFT entry i * DrawRes and scales its magnitude to a height. It
 * then updates two levels per column: the peak drops by PeakFall and the bar by LineFall each
 * frame until a louder value lifts them. The levels are drawn in the chosen mode through a
 * clipping canvas, so columns or positions past the buffer simply vanish.
 */
#include "Spectrum.h"
#include "PixelCanvas.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

TSpectrum::TSpectrum(int Width, int Height) {
    SetResize(Width, Height);
}

void TSpectrum::SetResize(int myWidth, int myHeight) {
    myWidth = std::max(myWidth, 0);
    myHeight = std::max(myHeight, 0);
    VisBuff = QImage(myWidth, myHeight, QImage::Format_RGB32);
    VisBuff.fill(ToPixel(BkgColor));
    // resize keeps the existing values and zero-fills new columns.
    FFTPeacks.resize(size_t(myWidth), 0);
    FFTFallOff.resize(size_t(myWidth), 0);
}

void TSpectrum::Draw(QPainter* dc, const TFFTData& FFTData, int X, int Y) {
    const int W = VisBuff.width(), H = VisBuff.height();
    if (W <= 0 || H <= 0) return;
    std::array<float, 1025> fft;
    std::copy(FFTData, FFTData + 1025, fft.begin());

    TPixelCanvas canvas(VisBuff);
    if (FrmClear) canvas.FillRect(0, 0, W, H, ToPixel(BkgColor));
    const QRgb pen = ToPixel(PenColor), peak = ToPixel(PeakColor);
    // A 256-column buffer gives round(4.004) = 4 entries per column.
    DrawRes = RoundEven(1025.0 / W);

    for (int i = 0; i < W; ++i) {
        const int k = std::min(int64_t(i) * DrawRes, int64_t(1024));
        const double mag = std::fabs(double(fft[size_t(k)])) * 500;
        // Truncated first, then compared: exactly H stays H.
        int v = std::isnan(mag) ? 0 : int(std::min(mag, 1e9));
        if (v > H) v = H - 2;

        int32_t& p = FFTPeacks[size_t(i)];
        int32_t& f = FFTFallOff[size_t(i)];
        // Example: a held peak of 100 with v = 40 and PeakFall 1 shows 99 on the next frame.
        if (v < p)
            p -= PeakFall;
        else
            p = v;
        if (v < f)
            f -= LineFall;
        else
            f = v;
        if (p < 0) p = 0;
        if (f < 0) f = 0;

        // Columns are ColWidth pixels wide with a one-pixel gap, since FillRect and Line leave out
        // x1.
        const int x0 = X + i * (ColWidth + 1), x1 = x0 + ColWidth;
        switch (DrawType) {
        case 0:
            if (ShowPeak) canvas.Line(x0, Y + H - p, x1, Y + H - p, peak);
            // Covers rows Y + H - f to Y + H - 1, so the bar is f pixels tall under the peak line.
            canvas.FillRect(x0, Y + H - f, x1, Y + H, pen);
            break;
        case 1:
            canvas.Line(X + i, Y + H, X + i, Y + H - f, pen);
            if (ShowPeak) canvas.SetPixel(X + i, Y + H - p, peak);
            break;
        case 2:
            canvas.SetPixel(X + i, Y + H - p, peak);
            break;
        default:
            break;
        }
    }
    // Always copied at (0, 0), whatever X and Y are.
    if (dc) dc->drawImage(QPoint(0, 0), VisBuff);
}
