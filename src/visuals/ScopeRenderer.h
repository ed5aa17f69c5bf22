#pragma once
// What the three waveform renderers share: the owned 32-bit buffer (cleared to black on every
// resize), the colours and modes the options window sets, and the sample helpers.

#include "CommonProc.h"
#include "VisColor.h"

#include "PixelCanvas.h"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

class QPainter;

class TScopeRenderer {
public:
    virtual ~TScopeRenderer() = default;

    const QImage& Buffer() const { return VisBuff; }
    // The rows of the buffer the last frame changed (one flag a row).
    std::vector<uint8_t> ChangedRows() const;
    // The parts of the buffer the last frame changed, in buffer pixels, so a window copies
    // only those to the screen: at most maxColumns side by side, each as tall as the
    // changes within its columns (the space between and around the traces is left out).
    // Few rectangles: every one costs the screen copy more than a few hundred pixels do.
    std::vector<QRect> ChangedRects(int maxColumns = 4) const;

    TColor BkgColor = clBlack; // BackColor
    int ScopeOff = 50;         // Offset: amplitude scale in pixels
    TColor PenColor = clWhite; // Pen
    int DrawType = 0;          // Mode: 0 line, 1 filled, 2 dots
    int DrawRes = 1;           // Res: stride through the sample words
    bool FrmClear = true;      // FrameClear

    // Left and right samples of a word (low and high 16 bits, signed).
    static int LeftSample(uint32_t w) { return int16_t(uint16_t(w & 0xFFFF)); }
    static int RightSample(uint32_t w) { return int16_t(uint16_t(w >> 16)); }
    // The mono mix, -0.5 to +0.5.
    static double MonoSample(uint32_t w) { return (LeftSample(w) + RightSample(w)) / 131070.0; }

protected:
    // A buffer of that size (negative sizes give an empty one), all bytes black.
    void AllocBuffer(int width, int height);
    // The word for trace point i; strides past the data read the last (silent) word.
    static uint32_t Word(const TWaveData& data, int i, int stride);
    // Fills the buffer with the background. Only what the last frame drew and blurred is
    // cleared: the rest is known to hold the background already.
    void ClearFrame(TPixelCanvas& canvas);
    // The smoke blur. After a clear only the cells drawn on (and the row above them, one
    // column wider) can change, so only those are blurred; without a clear the whole trail is.
    void BlurDrawnRows(const TPixelCanvas& canvas);
    // The 256 trace points as a line (mode 0) or a filled shape (mode 1); dots draw themselves.
    void DrawTrace(TPixelCanvas& canvas, const QPoint* points, QRgb pen) const;
    // Forget what is known about the buffer's rows (new buffer, or painted from outside).
    void InvalidateRows() {
        cleanValid_ = false;
        staticKept_ = false;
    }

    // Parts that look the same every frame (a centre line, labels) can stay in the buffer
    // from one frame to the next instead of being cleared, drawn and blurred again, as long
    // as no trace comes near enough to mix with them in the blur. The order of a frame:
    // SetStaticCells (when their look changes) or DropStatic (frames without a clear), then
    // ClearFrame, the traces, TracesMeetStatic; if they met: ClearStatic and everything drawn
    // again in its order, else the static parts only when not kept; then BlurDrawnRows and
    // KeepStatic.
    //
    // The cells the static parts draw on, one mask a row. The parts kept so far are cleared
    // with the next frame.
    void SetStaticCells(const std::vector<uint64_t>& drawn);
    // The kept static parts (if any) are cleared with the next frame.
    void DropStatic();
    // The buffer still holds the static parts, blurred, from an earlier frame.
    bool StaticKept() const { return staticKept_; }
    // After only the traces were drawn since ClearFrame: whether their blur could reach the
    // static parts or read them (one cell of margin on every side, the row below included).
    bool TracesMeetStatic(const TPixelCanvas& canvas);
    // Puts the background back where the kept static parts lie, for a frame that draws them.
    void ClearStatic();
    // After the blur: the static parts stay for the next frame unless the traces met them.
    void KeepStatic(bool met);
    // The whole buffer is now the background colour.
    void MarkAllClean();

    QImage VisBuff;

private:
    void MarkAllChanged();
    // Calls f(left, right) for the pixel spans of a row's cells (count words of cells of
    // 1 << shift pixels): each run of cells one pixel wider on both sides, since the blur
    // reaches one column beside what was drawn. Runs go on across words.
    template <class F> void ForEachSpan(const uint64_t* cells, int count, int shift, F&& f) const;
    template <class F> void ForEachSpan(uint64_t cells, F&& f) const { ForEachSpan(&cells, 1, cellShift_, f); }
    uint64_t* FineDirty(int row) { return fineDirty_.data() + size_t(row) * TPixelCanvas::FineWords; }

    // Rows are split into cells as TPixelCanvas splits them (a bit per cell); the pixels are
    // cleared and blurred by its finer cells, what changed is reported by the coarse ones.
    int cellShift_ = 5;
    bool cleanValid_ = false; // outside the spans of fineDirty_ the buffer holds cleanColour_
    QRgb cleanColour_ = 0;
    std::vector<uint64_t> dirtyCells_; // coarse: covers fineDirty_
    std::vector<uint64_t> fineDirty_;  // TPixelCanvas::FineWords a row
    std::vector<uint64_t> changedCells_; // the spans of these hold every pixel the frame changed
    // The cells the static parts' blur works on (their rows and the row above), the margin
    // traces must keep from them, and the cells the traces' blur worked on this frame.
    std::vector<uint64_t> staticCells_, staticGuard_, traceCells_, traceFine_;
    bool staticKept_ = false; // the static cells hold the static parts, blurred; nothing else does
};
