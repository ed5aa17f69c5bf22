#pragma once
// Small pixel queries for the renderer tests.
#include <QImage>

inline QRgb Px(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFF;
}
inline int Blue(const QImage& img, int x, int y) {
    return qBlue(img.pixel(x, y));
}
inline bool Lit(const QImage& img, int x, int y) {
    return Px(img, x, y) != 0;
}

// The lowest row in [top, bottom] holding a non-black pixel within columns [left, right], or -1.
inline int LowestLitRow(const QImage& img, int left, int right, int top, int bottom) {
    for (int y = bottom; y >= top; --y)
        for (int x = left; x <= right; ++x)
            if (Lit(img, x, y)) return y;
    return -1;
}
inline int HighestLitRow(const QImage& img, int left, int right, int top, int bottom) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (Lit(img, x, y)) return y;
    return -1;
}
