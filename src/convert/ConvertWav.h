#pragma once
// The WAVE bits the converter and `orvessa-tool decode` share: the header and the widening of
// the engine's 16-bit samples to 8, 24 or 32 bits.

#include <QByteArray>
#include <cstdint>
#include <cstddef>

// Data size for a stream whose length is not known (a pipe): both sizes say "to the end".
constexpr uint64_t kWavSizeUnknown = UINT64_MAX;
QByteArray WavHeader(uint32_t freq, uint32_t chans, int bits, uint64_t dataBytes);
// 16-bit samples at `bits` (8 unsigned, 24 and 32 signed, little-endian) into `out`.
void WidenSamples(const int16_t* samples, size_t count, int bits, QByteArray& out);
