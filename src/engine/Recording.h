#pragma once
// The recording channel's share of the transport calls (internal to the engine library).

#include "Engine.h"

#include <cstddef>

bool IsRecordChannel(HORVCHANNEL handle);
bool RecordPlay(); // resumes a paused recording
bool RecordPause();
bool RecordStop();
uint32_t RecordIsActive();
void RecordChannelFreed(); // the channel handle is gone: the recording thread ends
// The newest recorded frames (up to `frames`, oldest first) for sample data, FFT and levels;
// they stay for the callback and the encoder.
size_t RecentRecordedFrames(int16_t* out, size_t frames);
uint32_t RecordedBytesAvailable();
