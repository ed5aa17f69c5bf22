/*
 * Keeps one bit mask per row that marks which cells of the buffer differ from the background, so a
 * frame clears, blurs and reports only those cells. ClearFrame uses dirtyCells_ and fineDirty_ to
 * restore the background and copies them into changedCells_. BlurDrawnRows rebuilds them from the
 * canvas's touched cells after drawing. ChangedRects turns changedCells_ into screen rectangles.
 * The static-part functions compare the traces' cells with a guard margin to decide whether the
 * blurred static drawing can stay, and if so KeepStatic narrows the next clear to the traces'
 * cells. A size or cell-shift mismatch makes a step work on the whole buffer.
 */
#include "ScopeRenderer.h"
#include "BlurRows.h"
#include "PixelCanvas.h"

#include <algorithm>
#include <bit>

void TScopeRenderer::AllocBuffer(int width, int height) {
    VisBuff = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    VisBuff.fill(ToPixel(clBlack));
    // The cell size follows the new width: 640 pixels give shift 5 (20 cells of 32), and 3000
    // pixels give shift 6 (47 cells of 64).
    cellShift_ = TPixelCanvas::CellShiftFor(VisBuff.width());
    // The new buffer is black, not the background, so nothing is known about clean rows until a
    // full fill.
    InvalidateRows();
    MarkAllChanged();
}

void TScopeRenderer::MarkAllClean() {
    cleanValid_ = true;
    staticKept_ = false;
    cleanColour_ = ToPixel(BkgColor);
    // Nothing is dirty, so the next ClearFrame has no pixels to clear as long as the background
    // colour stays the same.
    dirtyCells_.assign(size_t(VisBuff.height()), 0);
    fineDirty_.assign(size_t(VisBuff.height()) * TPixelCanvas::FineWords, 0);
    MarkAllChanged();
}

void TScopeRenderer::MarkAllChanged() {
    // Every used cell of every row is set, for example 20 bits a row for a 640-pixel buffer at
    // shift 5.
    changedCells_.assign(size_t(VisBuff.height()), TPixelCanvas::CellMask(0, VisBuff.width(), cellShift_));
}

std::vector<uint8_t> TScopeRenderer::ChangedRows() const {
    std::vector<uint8_t> rows(changedCells_.size());
    for (size_t r = 0; r < changedCells_.size(); ++r)
        rows[r] = changedCells_[r] != 0;
    return rows;
}

template <class F>
void TScopeRenderer::ForEachSpan(const uint64_t* cells, int count, int shift, F&& f) const {
    const int w = VisBuff.width(), end = count * 64;
    // The first cell at or after i whose bit is the wanted one.
    auto next = [&](int i, bool set) {
        while (i < end) {
            const uint64_t word = set ? cells[i >> 6] : ~cells[i >> 6];
            // Masks off the bits below i in its word. If none are left, the search jumps to the
            // first bit of the next word, so a run continues across words.
            const uint64_t rest = word & (~uint64_t(0) << (i & 63));
            if (rest) return (i & ~63) + std::countr_zero(rest);
            i = (i | 63) + 1;
        }
        return end;
    };
    // Worked example at shift 5: bits 2 to 4 set give cells [2, 5) and the pixel span [63, 161),
    // clipped to the width.
    for (int lo = next(0, true); lo < end; lo = next(lo, true)) {
        const int hi = next(lo, false); // cells [lo, hi)
        const int left = std::max((lo << shift) - 1, 0);
        const int right = std::min((hi << shift) + 1, w);
        if (left < right) f(left, right);
        lo = hi;
    }
}

void TScopeRenderer::ClearFrame(TPixelCanvas& canvas) {
    constexpr int fw = TPixelCanvas::FineWords;
    const QRgb bg = ToPixel(BkgColor);
    const int h = VisBuff.height();
    // The fast path needs the clean state to be for this very colour and the masks to match the
    // height. A changed background or a resized buffer takes the full fill.
    if (cleanValid_ && cleanColour_ == bg && dirtyCells_.size() == size_t(h) &&
        fineDirty_.size() == size_t(h) * fw) {
        // The pixels cleared now are exactly the changes this clear makes. BlurDrawnRows adds the
        // drawing to this mask later.
        changedCells_ = dirtyCells_;
        uchar* bits = VisBuff.bits();
        const qsizetype bpl = VisBuff.bytesPerLine();
        for (int r = 0; r < h; ++r) {
            if (!dirtyCells_[size_t(r)]) continue;
            QRgb* row = reinterpret_cast<QRgb*>(bits + r * bpl);
            // Clears by the fine cells, each run widened by one pixel on each side, which covers
            // the blur's one-column reach.
            ForEachSpan(FineDirty(r), fw, cellShift_ - TPixelCanvas::FineBits,
                        [&](int left, int right) { std::fill(row + left, row + right, bg); });
        }
    } else {
        VisBuff.fill(bg);
        changedCells_.assign(size_t(h), TPixelCanvas::CellMask(0, VisBuff.width(), cellShift_));
    }
    // The canvas's touched masks start empty, so BlurDrawnRows and TracesMeetStatic see only this
    // frame's drawing.
    canvas.ResetTouched();
    cleanValid_ = true;
    cleanColour_ = bg;
    // After the clear the whole buffer is bg. BlurDrawnRows refills these masks once the frame is
    // drawn.
    dirtyCells_.assign(size_t(h), 0);
    fineDirty_.assign(size_t(h) * fw, 0);
}

uint32_t TScopeRenderer::Word(const TWaveData& data, int i, int stride) {
    // The product is 64-bit, so a large stride cannot overflow. Example: i = 255 with stride 8
    // reads word 2040; with stride 9 the index 2295 is out of range, so word 2048 is read, as it
    // is for a negative product.
    const int64_t k = int64_t(i) * stride;
    return data[k < 0 || k > 2048 ? 2048 : k];
}

void TScopeRenderer::BlurDrawnRows(const TPixelCanvas& canvas) {
    const int h = VisBuff.height();
    // Without a frame clear the old trail is still in the buffer, so the whole image is blurred
    // and nothing is kept about its rows. The same happens when the masks or the canvas's cell
    // size don't match this buffer.
    if (!FrmClear || dirtyCells_.size() != size_t(h) || changedCells_.size() != size_t(h) ||
        canvas.CellShift() != cellShift_) {
        BlurRows(VisBuff);
        InvalidateRows();
        MarkAllChanged();
        return;
    }
    // A pixel changes when it or one of the three below it was drawn on; everything else
    // keeps the background and is left alone. Rows go downwards as one full pass would.
    constexpr int fw = TPixelCanvas::FineWords;
    // Rebuilt from scratch, so after the blur the fine masks describe exactly what the next clear
    // has to restore.
    fineDirty_.assign(size_t(h) * fw, 0);
    uchar* bits = VisBuff.bits();
    const qsizetype bpl = VisBuff.bytesPerLine();
    const int w = VisBuff.width();
    for (int r = 0; r < h; ++r) {
        // Row r is blurred with row r + 1, so drawing in either row changes row r. Example: a
        // trace that touches only row 40 marks rows 39 and 40.
        const uint64_t cells = canvas.RowCells(r) | canvas.RowCells(r + 1);
        // Assigned rather than ORed, for every row, so rows without drawing become clean.
        dirtyCells_[size_t(r)] = cells;
        if (!cells) continue;
        changedCells_[size_t(r)] |= cells;
        uint64_t* fine = FineDirty(r);
        canvas.OrRowFineCells(r, fine);
        canvas.OrRowFineCells(r + 1, fine);
        if (r > h - 2) continue; // the last row has nothing below to blur with
        auto* row = reinterpret_cast<uint32_t*>(bits + r * bpl);
        const auto* below = reinterpret_cast<const uint32_t*>(bits + (r + 1) * bpl);
        // The spans come from the fine cells at the canvas's fine shift, a quarter of a cell each,
        // plus one pixel on each side.
        ForEachSpan(fine, fw, canvas.FineShift(), [&](int left, int right) { BlurRowSpan(row, below, w, left, right); });
    }
}

void TScopeRenderer::SetStaticCells(const std::vector<uint64_t>& drawn) {
    // Any static parts kept so far go into the dirty masks first, so the next clear removes them
    // before the new ones are drawn.
    DropStatic();
    const size_t h = drawn.size();
    staticCells_.assign(h, 0);
    staticGuard_.assign(h, 0);
    // The blur of a row reads the row below: a part drawn in row r + 1 changes row r too.
    for (size_t r = 0; r < h; ++r)
        staticCells_[r] = drawn[r] | (r + 1 < h ? drawn[r + 1] : 0);
    // A trace's blur must neither write the static cells' pixels (nor the pixel beside them
    // that their blur reaches) nor read them in the row below: one cell apart on all sides.
    for (size_t r = 0; r < h; ++r) {
        const uint64_t near = staticCells_[r] | (r + 1 < h ? staticCells_[r + 1] : 0);
        // Worked example: a static part drawn in row 10, cell 5 marks cell 5 in rows 9 and 10. The
        // guard then covers cells 4 to 6 in rows 8 to 10, and a trace's cells, also taken from its
        // row and the row below, must not touch them.
        staticGuard_[r] = near | (near << 1) | (near >> 1);
    }
}

void TScopeRenderer::DropStatic() {
    if (!staticKept_) return;
    staticKept_ = false;
    // Masks of another height can't be merged, so the next clear falls back to filling the whole
    // buffer.
    if (dirtyCells_.size() != staticCells_.size()) {
        cleanValid_ = false;
        return;
    }
    for (size_t r = 0; r < dirtyCells_.size(); ++r) {
        dirtyCells_[r] |= staticCells_[r];
        // Each coarse cell is spread into its fine bits, so the fine clear covers the static parts
        // too.
        if (fineDirty_.size() == dirtyCells_.size() * TPixelCanvas::FineWords)
            TPixelCanvas::FineFromCells(staticCells_[r], FineDirty(int(r)));
    }
}

bool TScopeRenderer::TracesMeetStatic(const TPixelCanvas& canvas) {
    const int h = VisBuff.height();
    constexpr int fw = TPixelCanvas::FineWords;
    // Recorded for KeepStatic, which may make them the next frame's dirty masks.
    traceCells_.resize(size_t(std::max(h, 0)));
    traceFine_.assign(size_t(std::max(h, 0)) * fw, 0);
    // Starts as met when the guard, the canvas height or its cell size don't match this buffer.
    // That includes the case where no SetStaticCells call has been made for this height.
    bool met = staticGuard_.size() != size_t(h) || canvas.Height() != h || canvas.CellShift() != cellShift_;
    for (int r = 0; r < h; ++r) {
        const uint64_t cells = canvas.RowCells(r) | canvas.RowCells(r + 1);
        traceCells_[size_t(r)] = cells;
        if (cells) {
            canvas.OrRowFineCells(r, traceFine_.data() + size_t(r) * fw);
            canvas.OrRowFineCells(r + 1, traceFine_.data() + size_t(r) * fw);
        }
        // The loop goes on after a hit, so traceCells_ and traceFine_ are complete for every row.
        if (!met && (cells & staticGuard_[size_t(r)])) met = true;
    }
    return met;
}

void TScopeRenderer::ClearStatic() {
    if (!staticKept_) return;
    staticKept_ = false;
    const int h = VisBuff.height();
    // Without masks for this height the exact cells are unknown, so the whole buffer goes back to
    // cleanColour_ and everything is reported changed.
    if (staticCells_.size() != size_t(h) || changedCells_.size() != size_t(h)) {
        VisBuff.fill(cleanColour_);
        InvalidateRows();
        MarkAllChanged();
        return;
    }
    uchar* bits = VisBuff.bits();
    const qsizetype bpl = VisBuff.bytesPerLine();
    for (int r = 0; r < h; ++r) {
        const uint64_t cells = staticCells_[size_t(r)];
        if (!cells) continue;
        changedCells_[size_t(r)] |= cells;
        QRgb* row = reinterpret_cast<QRgb*>(bits + r * bpl);
        // Uses the coarse static cells at cellShift_, widened by one pixel on each side, the same
        // reach as the blur that smeared them.
        ForEachSpan(cells, [&](int left, int right) { std::fill(row + left, row + right, cleanColour_); });
    }
}

void TScopeRenderer::KeepStatic(bool met) {
    // Cleared first, so every early return leaves nothing kept.
    staticKept_ = false;
    const size_t h = size_t(VisBuff.height());
    // The static parts are kept only when the traces stayed clear of the guard, the clean state
    // holds and every mask matches the buffer height.
    if (met || !cleanValid_ || traceCells_.size() != h || dirtyCells_.size() != h || staticCells_.size() != h ||
        traceFine_.size() != h * TPixelCanvas::FineWords)
        return;
    // Only what the traces left is cleared next time.
    dirtyCells_ = traceCells_;
    // The static cells drop out of the dirty masks here, so ClearFrame leaves the blurred static
    // parts in place.
    fineDirty_ = traceFine_;
    staticKept_ = true;
}

std::vector<QRect> TScopeRenderer::ChangedRects(int maxColumns) const {
    std::vector<QRect> rects;
    const int w = VisBuff.width(), h = VisBuff.height();
    if (w <= 0 || h <= 0 || changedCells_.size() != size_t(h)) return rects;
    // The number of cells a row actually uses: 640 pixels at shift 5 give 20.
    const int cells = ((w - 1) >> cellShift_) + 1;
    // Cells per column, rounded up: 20 cells and 4 columns give 5, which is 160 pixels each. A
    // maxColumns below 1 counts as 1.
    const int perColumn = std::max(1, (cells + std::max(maxColumns, 1) - 1) / std::max(maxColumns, 1));
    // The rectangles that reach the right edge of the column before, by index.
    std::vector<size_t> previous, current;
    for (int first = 0; first < cells; first += perColumn) {
        const int last = std::min(first + perColumn, cells); // cells [first, last)
        const uint64_t mask = TPixelCanvas::CellMask(first << cellShift_, last << cellShift_, cellShift_);
        // Widened by one pixel on each side, as the spans are, and clipped to the buffer.
        const int left = std::max((first << cellShift_) - 1, 0);
        const int right = std::min((last << cellShift_) + 1, w);
        current.clear();
        // Each run of rows in which any cell of this column changed becomes one rectangle.
        for (int r = 0; r < h;) {
            if (!(changedCells_[size_t(r)] & mask)) {
                ++r;
                continue;
            }
            const int top = r;
            while (r < h && (changedCells_[size_t(r)] & mask)) ++r;
            // The same rows in the column before: one wider rectangle.
            const auto same = std::find_if(previous.begin(), previous.end(), [&](size_t i) {
                return rects[i].top() == top && rects[i].bottom() == r - 1;
            });
            // A run with the same top and bottom as one that reaches the previous column stretches
            // that rectangle to the right, so a band across columns stays one rectangle. Only the
            // adjacent column is checked.
            if (same != previous.end()) {
                rects[*same].setRight(right - 1);
                current.push_back(*same);
            } else {
                current.push_back(rects.size());
                // QRect's corner points are inclusive, hence right - 1 and r - 1.
                rects.emplace_back(QPoint(left, top), QPoint(right - 1, r - 1));
            }
        }
        // This column's rectangles become the ones the next column may extend.
        std::swap(previous, current);
    }
    return rects;
}

void TScopeRenderer::DrawTrace(TPixelCanvas& canvas, const QPoint* points, QRgb pen) const {
    // Always 256 points. Mode 2 and any other value draw nothing here.
    if (DrawType == 0)
        canvas.Polyline(points, 256, pen);
    else if (DrawType == 1)
        canvas.Polygon(points, 256, pen);
}
