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
            touchedCells_[size_t(y)] |= uint64_t(1) << (x >> cellShift_);
            const int f = x >> (cellShift_ - FineBits);
            fineCells_[size_t(y) * FineWords + size_t(f >> 6)] |= uint64_t(1) << (f & 63);
            if (y < touchedTop_) touchedTop_ = y;
            if (y > touchedBottom_) touchedBottom_ = y;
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

    // What was drawn on since construction or the last ResetTouched. Each row is split into
    // at most 64 cells of 1 << CellShift() pixels; a row's mask has a bit for every cell
    // drawn on, so the space between and beside the traces is known to be untouched.
    int TouchedTop() const { return touchedTop_; } // empty: top > bottom
    int TouchedBottom() const { return touchedBottom_; }
    int CellShift() const { return cellShift_; }
    uint64_t RowCells(int y) const {
        return unsigned(y) < unsigned(height_) ? touchedCells_[size_t(y)] : 0;
    }
    // The same at a finer grain, for the work on the pixels themselves: each cell split in
    // 1 << FineBits, so a row has FineWords words of fine cells (ORed into out).
    static constexpr int FineBits = 2;
    static constexpr int FineWords = 1 << FineBits;
    int FineShift() const { return cellShift_ - FineBits; }
    void OrRowFineCells(int y, uint64_t* out) const {
        if (unsigned(y) >= unsigned(height_)) return;
        const uint64_t* row = fineCells_.data() + size_t(y) * FineWords;
        for (int i = 0; i < FineWords; ++i) out[i] |= row[i];
    }
    void ResetTouched() {
        touchedTop_ = height_;
        touchedBottom_ = -1;
        std::fill(touchedCells_.begin(), touchedCells_.end(), 0);
        std::fill(fineCells_.begin(), fineCells_.end(), 0);
    }
    // Rows top to bottom (inclusive), whole width.
    void Touch(int top, int bottom) { Touch(0, top, width_ - 1, bottom); }
    // Pixels left to right and top to bottom (inclusive), for what is drawn from outside.
    void Touch(int left, int top, int right, int bottom);

    // The cell size (as a shift) that splits a row of that width into at most 64 cells.
    static int CellShiftFor(int width) {
        int shift = 5;
        while (width > 0 && ((width - 1) >> shift) >= 64) ++shift;
        return shift;
    }
    // The cell mask of the pixel columns [from, to) with cells of 1 << shift pixels.
    static uint64_t CellMask(int from, int to, int shift) {
        if (from >= to) return 0;
        const int lo = std::max(from, 0) >> shift, hi = std::min((to - 1) >> shift, 63);
        if (lo > hi) return 0;
        return (~uint64_t(0) >> (63 - hi)) & (~uint64_t(0) << lo);
    }
    // Sets the fine cells of the pixel columns [from, to) in a row's FineWords words.
    static void SetFineCells(uint64_t* words, int from, int to, int fineShift) {
        if (from >= to) return;
        const int last = FineWords * 64 - 1;
        const int lo = std::min(std::max(from, 0) >> fineShift, last + 1), hi = std::min((to - 1) >> fineShift, last);
        for (int w = lo >> 6; w <= (hi >> 6) && lo <= hi; ++w) {
            const int a = std::max(lo - w * 64, 0), b = std::min(hi - w * 64, 63);
            words[w] |= (~uint64_t(0) >> (63 - b)) & (~uint64_t(0) << a);
        }
    }
    // The fine cells of a row's cell mask (each cell is 1 << FineBits fine cells).
    static void FineFromCells(uint64_t cells, uint64_t* words) {
        constexpr int perWord = 64 >> FineBits;
        constexpr uint64_t group = (uint64_t(1) << (1 << FineBits)) - 1;
        for (int w = 0; w < FineWords; ++w) {
            uint64_t fine = 0;
            const uint64_t part = cells >> (w * perWord);
            for (int i = 0; i < perWord; ++i)
                if (part >> i & 1) fine |= group << (i << FineBits);
            words[w] |= fine;
        }
    }

private:
    QRgb** rows_ = nullptr;
    std::vector<QRgb*> rowCache_;
    std::vector<uint64_t> touchedCells_;
    std::vector<uint64_t> fineCells_; // FineWords a row
    int width_ = 0;
    int cellShift_ = 5;
    int height_ = 0;
    int touchedTop_ = 0;
    int touchedBottom_ = -1;
};
