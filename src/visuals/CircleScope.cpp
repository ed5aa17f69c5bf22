/*
 * Draws the ring scope into the renderer's buffer. Each of 256 words taken with DrawRes spacing
 * becomes a point around (X, Y), at radius ScopeRad plus its mono value scaled by ScopeOff. The
 * points go to the shared trace drawing, then the drawn rows are blurred and the buffer is
 * painted.
 */
#include "CircleScope.h"
#include "PixelCanvas.h"

#include <QPainter>
#include <array>
#include <cmath>

TCircleScope::TCircleScope(int Width, int Height) {
    DrawRes = 2;
    ScopeOff = 30;
    AllocBuffer(Width, Height);
}

void TCircleScope::SetResize(int myWidth, int myHeight) {
    AllocBuffer(myWidth, myHeight);
}

void TCircleScope::Draw(QPainter* dc, const TWaveData& WaveData, int X, int Y) {
    const int W = VisBuff.width(), H = VisBuff.height();
    if (W <= 0 || H <= 0) return;
    TWaveData wave;
    std::copy(WaveData, WaveData + 2049, wave);

    TPixelCanvas canvas(VisBuff);
    if (FrmClear) ClearFrame(canvas);
    const QRgb pen = ToPixel(PenColor);

    std::array<QPoint, 256> pts;
    for (int i = 0; i < 256; ++i) {
        // A little more than a full turn, in single precision.
        const float a = float(i) / 255.0f * 6.353f;
        const int r = int(MonoSample(Word(wave, i, DrawRes)) * ScopeOff) + ScopeRad;
        pts[size_t(i)] = QPoint(X + int(std::sin(double(a)) * r), Y + int(std::cos(double(a)) * r));
        // DrawType 2 also plots each point as a single pixel.
        if (DrawType == 2) canvas.SetPixel(pts[size_t(i)].x(), pts[size_t(i)].y(), pen);
    }
    // For these draw types the last point is overwritten with the first, so the trace ends where
    // it began.
    if (DrawType == 0 || DrawType == 1) pts[255] = pts[0];
    DrawTrace(canvas, pts.data(), pen);

    BlurDrawnRows(canvas);
    if (dc) dc->drawImage(QPoint(0, 0), VisBuff);
}
