/*
 * Draws a 256-point mono trace of the wave data into the renderer's buffer through TPixelCanvas.
 * It then blurs the drawn rows and copies the buffer to the painter.
 */
#include "Oscilloscope.h"
#include "PixelCanvas.h"

#include <QPainter>
#include <array>

TOscilloscope::TOscilloscope(int Width, int Height) {
    // ScopeOff scales samples to pixels; SetResize replaces this 50 with the buffer height.
    DrawRes = 1;
    ScopeOff = 50;
    AllocBuffer(Width, Height);
}

void TOscilloscope::SetResize(int myWidth, int myHeight) {
    AllocBuffer(myWidth, myHeight);
    ScopeOff = VisBuff.height();
}

void TOscilloscope::Draw(QPainter* dc, const TWaveData& WaveData, int X, int Y) {
    const int W = VisBuff.width(), H = VisBuff.height();
    if (W <= 0 || H <= 0) return;
    TWaveData wave;
    std::copy(WaveData, WaveData + 2049, wave);

    TPixelCanvas canvas(VisBuff);
    if (FrmClear) ClearFrame(canvas);
    const QRgb pen = ToPixel(PenColor);
    if (DrawType == 1) canvas.Line(X, Y, X + W, Y, pen);

    std::array<QPoint, 256> pts;
    for (int i = 0; i < 256; ++i) {
        // Points are spread evenly over the width: with W at 512, point 10 lands at x 20.
        const int x = RoundEven(double(i) * W / 256);
        const int s = int(MonoSample(Word(wave, i, DrawRes)) * ScopeOff);
        // Type 1 pins both ends to the baseline so the trace joins the drawn line.
        if (DrawType == 1 && (i == 0 || i == 255))
            pts[size_t(i)] = QPoint(x, Y);
        else
            pts[size_t(i)] = QPoint(x, Y + s);
        if (DrawType == 2) canvas.SetPixel(x, Y + s, pen);
    }
    DrawTrace(canvas, pts.data(), pen);

    BlurDrawnRows(canvas);
    if (dc) dc->drawImage(QPoint(0, 0), VisBuff);
}
