#include "ScopeRenderer.h"
#include "BlurRows.h"
#include "PixelCanvas.h"

#include <algorithm>

void TScopeRenderer::AllocBuffer(int width, int height) {
    VisBuff = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    VisBuff.fill(ToPixel(clBlack));
    InvalidateRows();
    MarkAllChanged();
}

void TScopeRenderer::MarkAllClean() {
    cleanValid_ = true;
    cleanColour_ = ToPixel(BkgColor);
    dirtyRows_.assign(size_t(VisBuff.height()), 0);
    MarkAllChanged();
}

void TScopeRenderer::MarkAllChanged() {
    changedRows_.assign(size_t(VisBuff.height()), 1);
}

void TScopeRenderer::ClearFrame(TPixelCanvas& canvas) {
    const QRgb bg = ToPixel(BkgColor);
    const int h = VisBuff.height();
    if (cleanValid_ && cleanColour_ == bg && dirtyRows_.size() == size_t(h)) {
        changedRows_ = dirtyRows_;
        for (int r = 0; r < h; ++r)
            if (dirtyRows_[size_t(r)]) canvas.FillRect(0, r, VisBuff.width(), r + 1, bg);
    } else {
        canvas.FillRect(0, 0, VisBuff.width(), h, bg);
        changedRows_.assign(size_t(h), 1);
    }
    canvas.ResetTouched();
    cleanValid_ = true;
    cleanColour_ = bg;
    dirtyRows_.assign(size_t(h), 0);
}

uint32_t TScopeRenderer::Word(const TWaveData& data, int i, int stride) {
    const int64_t k = int64_t(i) * stride;
    return data[k < 0 || k > 2048 ? 2048 : k];
}

void TScopeRenderer::BlurDrawnRows(const TPixelCanvas& canvas) {
    const int h = VisBuff.height();
    if (!FrmClear || dirtyRows_.size() != size_t(h) || changedRows_.size() != size_t(h)) {
        BlurRows(VisBuff);
        InvalidateRows();
        MarkAllChanged();
        return;
    }
    // A row changes when it or the row below it was drawn on; rows between the traces keep
    // the background and are left alone. Runs are blurred downwards as one pass would.
    for (int r = 0; r < h; ++r)
        dirtyRows_[size_t(r)] = canvas.RowTouched(r) || canvas.RowTouched(r + 1);
    for (int r = 0; r < h;) {
        if (!dirtyRows_[size_t(r)]) {
            ++r;
            continue;
        }
        int end = r;
        while (end + 1 < h && dirtyRows_[size_t(end + 1)]) ++end;
        BlurRows(VisBuff, r, end);
        r = end + 1;
    }
    for (int r = 0; r < h; ++r) changedRows_[size_t(r)] |= dirtyRows_[size_t(r)];
}

void TScopeRenderer::DrawTrace(TPixelCanvas& canvas, const QPoint* points, QRgb pen) const {
    if (DrawType == 0)
        canvas.Polyline(points, 256, pen);
    else if (DrawType == 1)
        canvas.Polygon(points, 256, pen);
}
