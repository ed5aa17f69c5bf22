#pragma once
// What plays now: the engine channel and the entry most recently started. Owned by the main
// window; the playlist clears CurrentItem when it frees that entry.

#include "CommonProc.h"

#include <cstdint>

extern uint32_t MainChannel;
extern pPlaylistItem CurrentItem;
