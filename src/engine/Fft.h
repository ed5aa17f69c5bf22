#pragma once
// The 2048-point spectrum the displays ask for: Hann window, magnitudes of bins 0..1023.

#include <cstdint>

// `mono` holds 2048 samples in -1..1; `out` receives 1024 magnitudes (2|X|/N, so a
// full-scale sine gives about 0.5 after the window). removeDc subtracts the mean first.
void Spectrum2048(const float* mono, float* out, bool removeDc);
