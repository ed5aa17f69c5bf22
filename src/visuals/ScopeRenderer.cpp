#include "ScopeRenderer.h"
#include "BlurRows.h"
#include "PixelCanvas.h"

#include <algorithm>

void TScopeRenderer::AllocBuffer(int width, int height) {
    VisBuff = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    VisBuff.fill(ToPixel(clBlack));
    InvalidateRows();
}

void TScopeRenderer::MarkAllClean() {
    cleanValid_ = true;
    cleanColour_ = ToPixel(BkgColor);
    dirtyTop_ = 0;
    dirtyBottom_ = -1;
}

void TScopeRenderer::ClearFrame(TPixelCanvas& canvas) {
    const QRgb bg = ToPixel(BkgColor);
    if (cleanValid_ && cleanColour_ == bg)
        canvas.FillRect(0, dirtyTop_, VisBuff.width(), dirtyBottom_ + 1, bg);
    else
        canvas.FillRect(0, 0, VisBuff.width(), VisBuff.height(), bg);
    canvas.ResetTouched();
    MarkAllClean();
}

uint32_t TScopeRenderer::Word(const TWaveData& data, int i, int stride) {
    const int64_t k = int64_t(i) * stride;
    return data[k < 0 || k > 2048 ? 2048 : k];
}

void TScopeRenderer::BlurDrawnRows(const TPixelCanvas& canvas) {
    if (FrmClear) {
        BlurRows(VisBuff, canvas.TouchedTop() - 1, canvas.TouchedBottom());
        dirtyTop_ = std::max(canvas.TouchedTop() - 1, 0);
        dirtyBottom_ = canvas.TouchedBottom();
    } else {
        BlurRows(VisBuff);
        InvalidateRows();
    }
}

void TScopeRenderer::DrawTrace(TPixelCanvas& canvas, const QPoint* points, QRgb pen) const {
    if (DrawType == 0)
        canvas.Polyline(points, 256, pen);
    else if (DrawType == 1)
        canvas.Polygon(points, 256, pen);
}
