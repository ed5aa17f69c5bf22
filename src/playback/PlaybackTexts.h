/*
 * Pairs each user-visible string of the panel and the transport with a constant through ORV_LANG.
 * The code then fetches the text with LangText(constant), as in the transport and the panel texts.
 */
#pragma once
// Language constants of the now-playing panel and the transport.
#include "Lang.h"
#include "LangConsts.h"

ORV_LANG(SFullApplicationName, "Orvessa Player");
ORV_LANG(SBy, "by");
ORV_LANG(SAuthorCredit, "the Orvessa developers");
ORV_LANG(SOf, "of");
ORV_LANG(SCenter, "center");
ORV_LANG(SBalance, "Balance");
ORV_LANG(STempo, "Tempo");
ORV_LANG(SPicth, "Pitch");
ORV_LANG(SSampleRate, "Sample");
ORV_LANG(SVolume, "Volume");
ORV_LANG(SPlay, "Play");
ORV_LANG(SPause, "Pause");
ORV_LANG(SArtist, "Artist");
ORV_LANG(STitle, "Title");
// Transport fills the %s of this text, of SExtracting and of SFileNotFoundServer with
// QString::replace, not printf formatting, so only the literal "%s" is substituted.
ORV_LANG(SFileNotFound, "File not found: %s");
ORV_LANG(SErrorLoadingFile, "Error loading file");
ORV_LANG(SExtracting, "Extracting %s...");
ORV_LANG(SChannelSupport, "Only mono to 6 sources are supported");
ORV_LANG(SCannotRipCd, "Cannot Rip CD and play CD at the same time.\r\nWait for ripping process to "
                       "be completed before restarting playback.");
ORV_LANG(SFileNotFoundServer, "File not found on server: %s");
ORV_LANG(SDSPack, "DSPack");
ORV_LANG(SMono, "Mono");
ORV_LANG(SStereo, "Stereo");
ORV_LANG(SSurround, "Surround");
