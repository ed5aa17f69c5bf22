/*
 * Storage for the shared channel handle and current entry, both starting empty.
 */
#include "PlaybackState.h"

uint32_t MainChannel = 0;
pPlaylistItem CurrentItem = nullptr;
