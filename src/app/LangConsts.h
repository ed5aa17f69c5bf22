/*
 * Declares, through ORV_LANG, the language constants of the frame and the shared helpers. Each
 * constant registers its English default under its name when it is constructed, so LangTextByName
 * and "@Name" labels can find it. A language file's "constants" section may replace the text.
 */
#pragma once
// Language constants of the application frame and the shared helpers.
#include "Lang.h"

ORV_LANG(SApplicationName, "Orvessa");
ORV_LANG(SError, "Error");
ORV_LANG(SInformation, "Information");
ORV_LANG(SUnknownArtist, "Unknown Artist");
ORV_LANG(SBytes, "bytes");
ORV_LANG(SLeft, "left");
ORV_LANG(SRight, "right");
ORV_LANG(SYes, "Yes");
ORV_LANG(SNo, "No");

// Start-up
ORV_LANG(SMissingRequiredDlls, "The following BASS DLLs are required, but could not be loaded:");
ORV_LANG(SCreatePlayer, "Creating player and skin engine");
ORV_LANG(SCreatePlaylist, "Creating playlist");
ORV_LANG(SCreateMediaLibrary, "Creating media library");
ORV_LANG(SCreateEqualizer, "Creating equalizer");
ORV_LANG(SCreateVisualizer, "Creating visualizer");
ORV_LANG(SCreateOptions, "Creating options");
ORV_LANG(SFinalizingLaunch, "Finalizing launch");
ORV_LANG(SCantCloseWhileBurning, "Can't close Orvessa while burning a CD");
ORV_LANG(SIncorrectBassVersion, "An incorrect version of BASS.DLL was loaded");
ORV_LANG(SSoundEngineFailed, "Sound engine initialization failed. Closing Orvessa.");

// File dialog filters
ORV_LANG(SPlayableFiles, "All playable files");
ORV_LANG(SStreams, "Streams");
ORV_LANG(SModules, "Modules");
ORV_LANG(SMidis, "Midi");
ORV_LANG(SCDMusic, "CD Audio");
ORV_LANG(SCompressedAudio, "Compressed audio");
ORV_LANG(SOrvessaPlaylist, "Orvessa playlist");
ORV_LANG(SSupportedFormats, "All supported formats");
ORV_LANG(SSubtitleFiles, "Subtitle files");

// Playlist saver
ORV_LANG(SSavingPlaylist, "Saving Playlist...");
