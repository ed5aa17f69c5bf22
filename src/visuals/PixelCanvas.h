#pragma once
// Direct pixel drawing into a 32-bit image with the conventions the renderers' formulas
// assume: rectangles exclude their right and bottom edges, a line excludes its end point,
// a polygon is filled (even-odd) and outlined in one colour. Everything is clipped to the
// image, so callers can pass any coordinates.

#include <QImage>
#include <QPoint>
#include <algorithm>
#include <cstdint>
#include <vector>

class TPixelCanvas {
public:
    explicit TPixelCanvas(QImage& image);

    int Width() const { return width_; }
    int Height() const { return height_; }

    void SetPixel(int x, int y, QRgb colour) {
        if (unsigned(x) < unsigned(width_) && unsigned(y) < unsigned(height_)) {
            rows_[y][x] = colour;
            Touch(y, y);
        }
    }
    // Fills [left, right) x [top, bottom), corners in any order.
    void FillRect(int left, int top, int right, int bottom, QRgb colour);
    // From (x0, y0) towards (x1, y1), the end point not drawn.
    void Line(int x0, int y0, int x1, int y1, QRgb colour);
    // Joined lines; only the very last point is left out.
    void Polyline(const QPoint* points, int count, QRgb colour);
    // Interior (pixel centres inside, even-odd rule) plus the closed outline.
    void Polygon(const QPoint* points, int count, QRgb colour);

    // The rows drawn on since construction or the last ResetTouched (empty: top > bottom),
    // and row by row: the space between two traces is not drawn on.
    int TouchedTop() const { return touchedTop_; }
    int TouchedBottom() const { return touchedBottom_; }
    bool RowTouched(int y) const { return unsigned(y) < unsigned(height_) && touchedRows_[size_t(y)]; }
    void ResetTouched() {
        touchedTop_ = height_;
        touchedBottom_ = -1;
        std::fill(touchedRows_.begin(), touchedRows_.end(), 0);
    }
    void Touch(int top, int bottom) {
        top = std::max(top, 0);
        bottom = std::min(bottom, height_ - 1);
        if (top > bottom) return;
        if (top < touchedTop_) touchedTop_ = top;
        if (bottom > touchedBottom_) touchedBottom_ = bottom;
        std::fill(touchedRows_.begin() + top, touchedRows_.begin() + bottom + 1, 1);
    }

private:
    QRgb** rows_ = nullptr;
    std::vector<QRgb*> rowCache_;
    std::vector<uint8_t> touchedRows_;
    int width_ = 0;
    int height_ = 0;
    int touchedTop_ = 0;
    int touchedBottom_ = -1;
};
