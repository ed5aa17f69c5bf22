/*
 * Draws straight into a QImage's scanlines and records where it drew. Row pointers are cached
 * once, so the image must outlive the canvas and keep its size. Drawn areas are reported through
 * Touch, which widens the touched row range and sets per-row coarse and fine cell masks.
 */
#include "PixelCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

TPixelCanvas::TPixelCanvas(QImage& image) : width_(image.width()), height_(image.height()) {
    // One pointer per row; a non-positive height leaves every table empty.
    rowCache_.resize(size_t(std::max(height_, 0)));
    for (int y = 0; y < height_; ++y)
        rowCache_[size_t(y)] = reinterpret_cast<QRgb*>(image.scanLine(y));
    rows_ = rowCache_.data();
    cellShift_ = CellShiftFor(width_);
    touchedCells_.assign(size_t(std::max(height_, 0)), 0);
    fineCells_.assign(size_t(std::max(height_, 0)) * FineWords, 0);
    ResetTouched();
}

// Takes inclusive corners and clips them. It does nothing when no row remains or CellMask yields
// no cells. right + 1 makes the right edge exclusive for the masks.
void TPixelCanvas::Touch(int left, int top, int right, int bottom) {
    top = std::max(top, 0);
    bottom = std::min(bottom, height_ - 1);
    const uint64_t cells = CellMask(std::max(left, 0), std::min(right + 1, width_), cellShift_);
    if (top > bottom || !cells) return;
    touchedTop_ = std::min(touchedTop_, top);
    touchedBottom_ = std::max(touchedBottom_, bottom);
    for (int y = top; y <= bottom; ++y) {
        touchedCells_[size_t(y)] |= cells;
        SetFineCells(fineCells_.data() + size_t(y) * FineWords, std::max(left, 0), std::min(right + 1, width_), FineShift());
    }
}

// Right and bottom are exclusive, and corners may come in either order: (5, 2, 1, 4) fills x 1 to
// 4 on rows 2 and 3.
void TPixelCanvas::FillRect(int left, int top, int right, int bottom, QRgb colour) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    if (left >= right) return;
    for (int y = top; y < bottom; ++y)
        std::fill(rows_[y] + left, rows_[y] + right, colour);
    if (top < bottom) Touch(left, top, right - 1, bottom - 1);
}

void TPixelCanvas::Line(int x0, int y0, int x1, int y1, QRgb colour) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // A line wholly on one outer side of the image cannot touch it.
    if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= width_ && x1 >= width_) ||
        (y0 >= height_ && y1 >= height_))
        return;
    // Stops on reaching (x1, y1) without setting it. Comparing e2 with dy and dx decides whether
    // x, y or both step.
    while (x0 != x1 || y0 != y1) {
        SetPixel(x0, y0, colour);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void TPixelCanvas::Polyline(const QPoint* points, int count, QRgb colour) {
    for (int i = 1; i < count; ++i)
        Line(points[i - 1].x(), points[i - 1].y(), points[i].x(), points[i].y(), colour);
}

void TPixelCanvas::Polygon(const QPoint* points, int count, QRgb colour) {
    // One point sets one pixel; fewer draw nothing.
    if (count < 2) {
        if (count == 1) SetPixel(points[0].x(), points[0].y(), colour);
        return;
    }
    int minY = points[0].y(), maxY = points[0].y();
    for (int i = 1; i < count; ++i) {
        minY = std::min(minY, points[i].y());
        maxY = std::max(maxY, points[i].y());
    }
    minY = std::max(minY, 0);
    maxY = std::min(maxY, height_ - 1);
    std::vector<double> xs;
    xs.reserve(size_t(count));
    for (int y = minY; y <= maxY; ++y) {
        // Rows are sampled at their centre, which never equals an integer vertex y, so each
        // crossing is counted once.
        const double cy = y + 0.5;
        xs.clear();
        for (int i = 0; i < count; ++i) {
            const QPoint& a = points[i];
            const QPoint& b = points[(i + 1) % count];
            // Edges with both ends on one side of the centre line, horizontal ones included, do
            // not cross it.
            if ((a.y() <= cy) == (b.y() <= cy)) continue;
            xs.push_back(a.x() + (cy - a.y()) * (b.x() - a.x()) / double(b.y() - a.y()));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Crossings pair up even-odd, and a pixel is set when its centre lies in the span:
            // crossings 4.5 and 9.5 fill x 4 to 8.
            const int from = std::max(int(std::ceil(xs[i] - 0.5)), 0);
            const int to = std::min(int(std::ceil(xs[i + 1] - 0.5)), width_);
            for (int x = from; x < to; ++x)
                rows_[y][x] = colour;
            if (from < to) Touch(from, y, to - 1, y);
        }
    }
    // The outline, closing edge included, covers the boundary pixels the centre test leaves out.
    for (int i = 0; i < count; ++i) {
        const QPoint& a = points[i];
        const QPoint& b = points[(i + 1) % count];
        Line(a.x(), a.y(), b.x(), b.y(), colour);
    }
}
