#pragma once
// DSP procedures: the caller's own processing on a channel's samples, after the effects and
// before volume and pan. `buffer` holds `frames` interleaved float frames in -1..1 at the
// channel's rate and channel count; the procedure works in place and what it leaves is
// clipped back to the channel's 16-bit samples. It runs on the mixing thread (or a decode
// channel's puller): it must not block. Higher priority runs first. Removal returns only once
// no pass of the mixer is still inside the procedure, so the caller may free `user` right
// after (a procedure removing itself is let go without that wait).

#include "Engine.h"

using HORVDSP = uint32_t;

using TOrvDspProc = void (*)(HORVDSP dsp, HORVCHANNEL channel, float* buffer, uint32_t frames,
                             uint32_t chans, uint32_t freq, void* user);
ORV_API HORVDSP OrvChannelSetDSP(HORVCHANNEL handle, TOrvDspProc proc, void* user,
                                 int32_t priority);
ORV_API bool OrvChannelRemoveDSP(HORVCHANNEL handle, HORVDSP dsp);
