#pragma once
// Scrolling time-frequency picture: one column per frame on a 256-colour palette (background
// to blue, violet, yellow and white), the frequency axis mostly logarithmic, a white column
// marking where the next frame goes. The buffer holds the palette colours themselves, so a
// palette change clears the picture (as it always does).

#include "CommonProc.h"
#include "VisColor.h"

#include <QImage>
#include <array>

class QPainter;

class TSpectrogram {
public:
    TSpectrogram(int Width, int Height);

    void SetResize(int myWidth, int myHeight); // also rebuilds the palette and clears
    void UpdatePalette();                      // from BkgColor, then Clear
    void Clear();                              // every pixel to palette entry 0
    void Reset();                              // Clear and back to column 0
    // Writes the frame into the current column (unless Paused), marks the next one and copies
    // the buffer to dc at (X, Y); dc may be null.
    void Draw(QPainter* dc, const TFFTData& FFTData, int X, int Y, bool Paused);

    const QImage& Buffer() const { return VisBuff; }
    const std::array<QRgb, 256>& Palette() const { return pal; }
    // The FFT entry shown by row r counted from the bottom of an H-row picture.
    static int EntryForRow(int r, int H);

    TColor BkgColor = clBlack; // BackColor
    int DrawType = 0;          // Mode; kept for the options window, drawing ignores it
    int SpecPos = 0;           // Pos: the column written next

private:
    QImage VisBuff;
    std::array<QRgb, 256> pal{};
};
