#pragma once
// The about page's colour-cycling bar spectrum and glowing title: 43 bars and text in colours
// that drift through four phases of about 16 s each, with smoke rising from everything drawn.

#include "CommonProc.h"
#include "VisColor.h"

#include <QImage>
#include <QString>
#include <array>
#include <functional>

class QPainter;

struct TARGB {
    uint8_t B = 0, G = 0, R = 0, A = 0;
};

class TSpectrumAbout {
public:
    TSpectrumAbout(int Width, int Height);

    void Resize(int Width, int Height); // clears the buffer to the background
    void Draw(QPainter* dc, const TFFTData& FFTData, int X, int Y);
    void TextToScreen(QPainter* dc, const QString& Text, int Size, int X, int Y);
    void Click(QPoint MousePos); // a small heart the next frames blur upward

    void SetBackColor(TColor c); // repaints the whole buffer when the colour changes
    TColor BackColor() const { return BkgColor; }
    // Sets the base colour and the colours derived from it (the constructor picks it at random).
    void SetOriginalColor(TARGB c);
    // Runs one step of the colour cycle at the given tick count.
    void CycleColors(uint32_t ticks);

    const QImage& Buffer() const { return VisBuff; }
    const std::array<int32_t, 43>& FallOff() const { return FFTFallOff; }

    // The millisecond tick source of the colour cycle; tests fix it.
    std::function<uint32_t()> TickCount;

    TARGB OriginalColor, FilteredColor;
    TColor MainColor = clWhite, PeakColor = clWhite, HeartColor = clRed;
    int SpecHeight = 0; // Height
    int DrawRes = 3;    // Res
    int PeakFall = 1;   // PeakFallOff
    int LineFall = 3;   // LineFallOff
    int ColWidth = 0;   // Width
    int ColXOffset = 2;

private:
    void DeriveColors(TARGB base);
    void AboutBlur();

    QImage VisBuff;
    TColor BkgColor = clBlack;
    std::array<int32_t, 43> FFTFallOff{};
};
