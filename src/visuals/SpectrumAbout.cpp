/*
 * Draws the animated about-box picture. Bars with falling tops, text and clicked hearts go into
 * one buffer that is blurred every frame, so each drawing leaves a fading trail. The bar, peak and
 * heart colours all derive from one random base colour, which CycleColors fades channel by channel
 * using the tick count. Draw and TextToScreen both draw, cycle the colours, blur and copy. Click
 * only draws into the buffer, and the heart shows with the next copy.
 */
#include "SpectrumAbout.h"
#include "BlurRows.h"
#include "PixelCanvas.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace {
uint32_t SystemTicks() {
    using namespace std::chrono;
    // Milliseconds of the steady clock, cut to 32 bits. CycleColors depends only on ticks modulo
    // 65536, and 2^32 is a multiple of that, so the wrap does not jump the cycle.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
TColor ToColor(TARGB c) {
    return MakeColor(c.R, c.G, c.B);
}
} // namespace

TSpectrumAbout::TSpectrumAbout(int Width, int Height) : TickCount(SystemTicks) {
    Resize(Width, Height);
    // Seeded from the wall clock in milliseconds. Each channel of the base colour is 0 to 254.
    std::mt19937 gen{uint32_t(QDateTime::currentMSecsSinceEpoch())};
    std::uniform_int_distribution<int> component(0, 254);
    TARGB c;
    c.R = uint8_t(component(gen));
    c.G = uint8_t(component(gen));
    c.B = uint8_t(component(gen));
    SetOriginalColor(c);
}

void TSpectrumAbout::SetOriginalColor(TARGB c) {
    OriginalColor = c;
    FilteredColor = c;
    DeriveColors(c);
}

void TSpectrumAbout::DeriveColors(TARGB base) {
    PeakColor = ToColor(base);
    MainColor = MixColor(clWhite, PeakColor, 127);
    HeartColor = MixColor(clRed, PeakColor, 204);
}

void TSpectrumAbout::Resize(int Width, int Height) {
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    VisBuff = QImage(Width, Height, QImage::Format_RGB32);
    // The bars use the lower 90 percent of the height: 100 rows give 90.
    SpecHeight = Height - Height / 10;
    ColXOffset = 2;
    // Example: 420 pixels give round(336 / 42) = 8, so the 43 columns step by 10.
    ColWidth = RoundEven((Width - 84) / 42.0);
    VisBuff.fill(ToPixel(BkgColor));
}

void TSpectrumAbout::SetBackColor(TColor c) {
    if (c == BkgColor) return;
    BkgColor = c;
    VisBuff.fill(ToPixel(BkgColor));
}

void TSpectrumAbout::CycleColors(uint32_t ticks) {
    // b rises from 0 to 16383 over 16384 ms while c falls from 16384 to 1, so each scaled channel
    // stays within its original value.
    const int b = int(ticks % 16384), c = 16384 - b;
    // Four phases of 16384 ms, each ending where the next begins. Phase 0 fades red out and blue
    // in, phase 1 fades red in and green out, phase 2 fades green in, and phase 3 fades blue out,
    // returning to full red with no blue.
    const int phase = int((ticks / 16384) % 4);
    const int oR = OriginalColor.R, oG = OriginalColor.G, oB = OriginalColor.B;
    int fR = oR, fG = oG, fB = oB;
    switch (phase) {
    case 0:
        fR = oR * c / 16384;
        fB = oB * b / 16384;
        break;
    case 1:
        // Example: ticks 20000 fall in phase 1 with b = 3616, so red is oR * 3616 / 16384, about
        // 22 percent.
        fR = oR * b / 16384;
        fG = oG * c / 16384;
        break;
    case 2:
        fG = oG * b / 16384;
        break;
    default:
        fB = oB * c / 16384;
        break;
    }
    FilteredColor.R = uint8_t(fR);
    FilteredColor.G = uint8_t(fG);
    FilteredColor.B = uint8_t(fB);
    DeriveColors(FilteredColor);
}

void TSpectrumAbout::AboutBlur() {
    const int W = VisBuff.width(), H = VisBuff.height();
    if (W <= 0 || H <= 0) return;
    BlurRows(VisBuff);
    const QRgb bkg = ToPixel(BkgColor);
    // Puts the border back to the background after each blur, so the image edges keep the
    // background colour frame after frame.
    for (int y = 0; y < H - 1; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(VisBuff.scanLine(y));
        row[0] = bkg;
        row[W - 1] = bkg;
    }
    QRgb* last = reinterpret_cast<QRgb*>(VisBuff.scanLine(H - 1));
    std::fill(last, last + W, bkg);
}

void TSpectrumAbout::Draw(QPainter* dc, const TFFTData& FFTData, int X, int Y) {
    const int H = VisBuff.height();
    std::array<float, 1025> fft;
    std::copy(FFTData, FFTData + 1025, fft.begin());
    {
        TPixelCanvas canvas(VisBuff);
        const QRgb main = ToPixel(MainColor), peak = ToPixel(PeakColor);
        for (int i = 0; i < 43; ++i) {
            // Bar i samples entry i * DrawRes, clamped to entry 1024, and is scaled, then capped
            // at SpecHeight.
            const double mag =
                std::fabs(double(fft[size_t(std::min(i * DrawRes, 1024))])) * SpecHeight * 20;
            const int v = std::isnan(mag) ? 0 : std::min(int(std::min(mag, 1e9)), SpecHeight);
            int f = FFTFallOff[size_t(i)];
            // The top drops by LineFall pixels a frame until a larger value lifts it.
            if (v < f)
                f -= LineFall;
            else
                f = v;
            if (f < 0) f = 0;
            FFTFallOff[size_t(i)] = f;

            const int x0 = X + i * (ColWidth + ColXOffset);
            // With x1 left out, the bar is ColWidth + 1 pixels wide within a step of ColWidth + 2,
            // which leaves a one-pixel gap.
            const int x1 = x0 + ColWidth + ColXOffset - 1;
            const int top = Y + H - f;
            // The corners may come in any order: this fills rows top to Y + H - 1, so the bar is f
            // pixels tall, with the peak line on its top row.
            canvas.FillRect(x0, Y + H, x1, top, main);
            canvas.Line(x0, top, x1, top, peak);
        }
    }
    // The colours are cycled after drawing, so the next frame's bars use them.
    CycleColors(TickCount());
    AboutBlur();
    if (dc) dc->drawImage(QPoint(0, 0), VisBuff);
}

void TSpectrumAbout::TextToScreen(QPainter* dc, const QString& Text, int Size, int X, int Y) {
    if (!Text.isEmpty() && !VisBuff.isNull()) {
        QFont font;
        // Points to pixels at 96 per inch: Size 12 gives 16 pixels.
        font.setPixelSize(std::max(1, RoundEven(Size * 96.0 / 72.0)));
        const QFontMetrics fm(font);
        const int y = Y - Size;
        // Centred on X, top at the given y.
        auto put = [&](QPainter& p, int top, TColor c) {
            p.setPen(QColor::fromRgb(ToPixel(c)));
            p.drawText(X - fm.horizontalAdvance(Text) / 2, top + fm.ascent(), Text);
        };
        {
            // This painter ends with the block, before AboutBlur writes the buffer's pixels
            // directly.
            QPainter p(&VisBuff);
            p.setFont(font);
            // The blur below smears these three offset copies into a glow.
            put(p, y - 2, MainColor);
            put(p, y - 1, PeakColor);
            put(p, y + 3, PeakColor);
        }
        CycleColors(TickCount());
        AboutBlur();
        QPainter p(&VisBuff);
        p.setFont(font);
        // The sharp copy is drawn after the blur, so it stays crisp for this frame and only smears
        // from the next blur on.
        put(p, y, MainColor);
    }
    // The buffer is copied even when the text is empty.
    if (dc) dc->drawImage(QPoint(0, 0), VisBuff);
}

void TSpectrumAbout::Click(QPoint MousePos) {
    const int x = MousePos.x(), y = MousePos.y();
    // Ten points outline a heart 12 pixels wide, from the lobes at y - 6 down to the tip at (x, y
    // + 6).
    const QPoint heart[10] = {{x, y - 4},     {x + 2, y - 6}, {x + 4, y - 6}, {x + 6, y - 4},
                              {x + 6, y},     {x, y + 6},     {x - 6, y},     {x - 6, y - 4},
                              {x - 4, y - 6}, {x - 2, y - 6}};
    TPixelCanvas canvas(VisBuff);
    // Filled and outlined in one colour, clipped to the buffer.
    canvas.Polygon(heart, 10, ToPixel(HeartColor));
}
