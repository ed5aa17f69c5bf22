#pragma once
// One waveform trace (the mono mix) across the buffer, with a smoke trail.

#include "ScopeRenderer.h"

class TOscilloscope : public TScopeRenderer {
public:
    TOscilloscope(int Width, int Height);
    // Resizes, clears, and scales the trace to the new height.
    void SetResize(int myWidth, int myHeight);
    // Y is the zero line, X the left end of the baseline; the buffer goes to dc at (0, 0).
    void Draw(QPainter* dc, const TWaveData& WaveData, int X, int Y);
};
