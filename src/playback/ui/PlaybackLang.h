#pragma once
// Language constants of the main window and the mini player.
#include "Lang.h"

ORV_LANG(SQuit, "Quit");
ORV_LANG(SStandardMode, "Standard mode");
ORV_LANG(SMiniMode, "Mini mode");
ORV_LANG(SShowEqualizer, "Equalizer");
ORV_LANG(SShowPlaylist, "Playlist");
ORV_LANG(SShowVisualizer, "Visualizer");
ORV_LANG(SShowMediaLibrary, "Media library");
ORV_LANG(SShowOptions, "Options");
ORV_LANG(SShowDebug, "Debug");
ORV_LANG(SMinimize, "Minimize");
