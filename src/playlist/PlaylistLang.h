/*
 * Language constants for the playlist and the media library. They cover load and save errors, the
 * notice for a file that ends mid-entry, captions for adding, flushing and transferring, an
 * out-of-memory text and the counter's words. Each ORV_LANG line pairs a name with its English
 * text.
 */
#pragma once
// Language constants of the playlist and its file formats.
#include "Lang.h"

ORV_LANG(SErrorLoadingPlaylist, "Wrong playlist format. Cannot load.");
ORV_LANG(sErrorSavingPlaylist, "An error occured while saving the playlist.");
ORV_LANG(SErrorLoadingMediaLib, "Wrong media library format. Cannot load.");
ORV_LANG(sErrorSavingMediaLib, "An error occured while saving the media library.");
ORV_LANG(SPlaylistTruncated, "The playlist file ends in the middle of an entry.");

ORV_LANG(SAddingFiles, "Adding files...");
ORV_LANG(SFlushingPlaylist, "Flushing Playlist...");
ORV_LANG(STransferItemsToMediaLib, "Transfering items to the Media Library.");
ORV_LANG(SErrorAllocatingMemory, "Could not allocate memory.");

// Counter
ORV_LANG(SDays, "day(s)");
ORV_LANG(STime, "Time");
ORV_LANG(SOf, "of");
