#pragma once
// The recording channel's share of the transport calls (internal to the engine library).

#include "Engine.h"

bool IsRecordChannel(HORVCHANNEL handle);
bool RecordPlay(); // resumes a paused recording
bool RecordPause();
bool RecordStop();
uint32_t RecordIsActive();
void RecordChannelFreed(); // the channel handle is gone: the recording thread ends
