#pragma once
// What the three waveform renderers share: the owned 32-bit buffer (cleared to black on every
// resize), the colours and modes the options window sets, and the sample helpers.

#include "CommonProc.h"
#include "VisColor.h"

#include <QImage>
#include <cstdint>
#include <vector>

class QPainter;
class TPixelCanvas;

class TScopeRenderer {
public:
    virtual ~TScopeRenderer() = default;

    const QImage& Buffer() const { return VisBuff; }
    // The rows of the buffer the last frame changed (one flag a row), so a window copies
    // only those to the screen.
    const std::vector<uint8_t>& ChangedRows() const { return changedRows_; }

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
    // Fills the buffer with the background. Rows known to hold only the background already
    // are skipped: after a cleared frame only the rows drawn on and the one above them differ.
    void ClearFrame(TPixelCanvas& canvas);
    // The smoke blur. After a clear only the rows drawn on (and the one above them) can
    // change, so only those are blurred; without a clear the whole trail is.
    void BlurDrawnRows(const TPixelCanvas& canvas);
    // The 256 trace points as a line (mode 0) or a filled shape (mode 1); dots draw themselves.
    void DrawTrace(TPixelCanvas& canvas, const QPoint* points, QRgb pen) const;
    // Forget what is known about the buffer's rows (new buffer, or painted from outside).
    void InvalidateRows() { cleanValid_ = false; }
    // The whole buffer is now the background colour.
    void MarkAllClean();

    QImage VisBuff;

private:
    void MarkAllChanged();
    bool cleanValid_ = false; // rows not flagged in dirtyRows_ hold cleanColour_
    QRgb cleanColour_ = 0;
    std::vector<uint8_t> dirtyRows_;
    std::vector<uint8_t> changedRows_;
};
