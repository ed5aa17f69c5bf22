#pragma once
// Language constants of the media library.
#include "Lang.h"

ORV_LANG(SUnknown, "Unknown");
ORV_LANG(SSavingMediaLib, "Saving Media Library...");
ORV_LANG(SFlushingMediaLib, "Flushing Media Library...");
ORV_LANG(SEnterName, "You must enter a name.");
ORV_LANG(SBadPlaylistName, "This name cannot be used as a file name.");
ORV_LANG(SListIsEmpty, "List is empty now");
ORV_LANG(SLibMaximize, "Maximize");
ORV_LANG(SStopLibraryScan, "&Stop");
ORV_LANG(SMediaLibUnreadable, "Medialib.opl could not be read; it was moved to Medialib.opl.bad");
