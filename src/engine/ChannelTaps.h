#pragma once
// Hooks of the data taps on the channel paths (internal to the engine library).

#include "Engine.h"

// The 16-bit samples a decode channel's owner just pulled.
void FeedChannelTaps(HORVCHANNEL channel, const void* buffer, uint32_t length);
// The channel is being freed: every tap hears of it once and is removed.
void ReleaseChannelTaps(HORVCHANNEL channel);
