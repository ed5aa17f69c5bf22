#pragma once
// The waveform bent around a ring: silence is a circle of radius ScopeRad, the signal swells
// and dents it.

#include "ScopeRenderer.h"

class TCircleScope : public TScopeRenderer {
public:
    TCircleScope(int Width, int Height);
    void SetResize(int myWidth, int myHeight); // keeps ScopeOff
    // (X, Y) is the centre; the buffer goes to dc at (0, 0).
    void Draw(QPainter* dc, const TWaveData& WaveData, int X, int Y);

    int ScopeRad = 30; // Radius
};
