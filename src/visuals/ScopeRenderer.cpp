#include "ScopeRenderer.h"

#include <algorithm>

void TScopeRenderer::AllocBuffer(int width, int height) {
    VisBuff = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    VisBuff.fill(ToPixel(clBlack));
}

uint32_t TScopeRenderer::Word(const TWaveData& data, int i, int stride) {
    const int64_t k = int64_t(i) * stride;
    return data[k < 0 || k > 2048 ? 2048 : k];
}
