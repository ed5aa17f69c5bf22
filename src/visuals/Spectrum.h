#pragma once
// Bar spectrum of the main window's display panel: one column per buffer pixel, a falling
// bar and a held peak per column, drawn into an owned buffer and copied out in one go.

#include "CommonProc.h"
#include "VisColor.h"

#include <QImage>
#include <vector>

class QPainter;

class TSpectrum {
public:
    TSpectrum(int Width, int Height);

    // Resizes the buffer; the peak and fall-off arrays keep their values, new columns start at 0.
    void SetResize(int myWidth, int myHeight);
    // Draws one frame and copies the buffer to dc at (0, 0); dc may be null (no copy).
    void Draw(QPainter* dc, const TFFTData& FFTData, int X, int Y);

    const QImage& Buffer() const { return VisBuff; }
    const std::vector<int32_t>& Peaks() const { return FFTPeacks; }
    const std::vector<int32_t>& FallOff() const { return FFTFallOff; }

    TColor BkgColor = clBlack;   // BackColor
    TColor PenColor = clWhite;   // Pen
    TColor PeakColor = clYellow; // Peak
    int DrawType = 0;            // Mode: 0 bars, 1 lines, 2 dots
    int DrawRes = 0;             // FFT entries per column, set by every Draw
    bool FrmClear = true;        // FrameClear
    int PeakFall = 1;            // PeakFallOff
    int LineFall = 3;            // LineFallOff
    int ColWidth = 1;            // ColonneWidth
    bool ShowPeak = true;        // DrawPeak

private:
    QImage VisBuff;
    std::vector<int32_t> FFTPeacks;
    std::vector<int32_t> FFTFallOff;
};
