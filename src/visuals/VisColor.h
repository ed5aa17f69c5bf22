#pragma once
// Colour values and rounding shared by the renderers, the equalizer curve and the track-bar
// decorations. A TColor is a 24-bit colour value with red in the low byte (0x00BBGGRR), as the
// skin and the settings store them; the buffers hold QRgb (0xAARRGGBB, blue in the low byte).

#include <QRgb>
#include <cmath>
#include <cstdint>

using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clYellow = 0x00FFFF;

constexpr int ColorR(TColor c) {
    return int(c & 0xFF);
}
constexpr int ColorG(TColor c) {
    return int((c >> 8) & 0xFF);
}
constexpr int ColorB(TColor c) {
    return int((c >> 16) & 0xFF);
}
constexpr TColor MakeColor(int r, int g, int b) {
    return TColor(r & 0xFF) | TColor(g & 0xFF) << 8 | TColor(b & 0xFF) << 16;
}

// Per channel (a * w + b * (255 - w)) / 256 in integer arithmetic.
constexpr TColor MixColor(TColor a, TColor b, int w) {
    return MakeColor((ColorR(a) * w + ColorR(b) * (255 - w)) / 256,
                     (ColorG(a) * w + ColorG(b) * (255 - w)) / 256,
                     (ColorB(a) * w + ColorB(b) * (255 - w)) / 256);
}

// An opaque buffer pixel for a colour value.
constexpr QRgb ToPixel(TColor c) {
    return 0xFF000000u | uint32_t(ColorR(c)) << 16 | uint32_t(ColorG(c)) << 8 | uint32_t(ColorB(c));
}
constexpr TColor FromPixel(QRgb p) {
    return MakeColor(qRed(p), qGreen(p), qBlue(p));
}

// Rounding to the nearest integer with ties to even (the default floating-point mode).
inline int RoundEven(double v) {
    return int(std::nearbyint(v));
}
