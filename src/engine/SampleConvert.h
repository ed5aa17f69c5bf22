#pragma once
// Float samples (full scale +-1.0) to 16-bit integers, as decoders that produce float planes
// hand them to the channel.

#include <cstddef>
#include <cstdint>

// Interleaves `chans` planes of `frames` samples into `out`. Each sample is scaled by 32768,
// rounded to the nearest integer (halves to even) and clipped to -32768..32767: the same
// numbers libvorbisfile's own 16-bit output gives for every finite sample.
void FloatPlanesToInt16(const float* const* planes, uint32_t chans, size_t frames, int16_t* out);
