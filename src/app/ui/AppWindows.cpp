/*
 * Defines the global window pointers declared in the header; each starts as null.
 */
#include "AppWindows.h"

TDebug* Debug = nullptr;
TDataModule1* DataModule1 = nullptr;
TMain* Main = nullptr;
TMiniMain* MiniMain = nullptr;
TPlaylist* Playlist = nullptr;
TMediaLibrary* MediaLibrary = nullptr;
TEq* Eq = nullptr;
TVisualizer* Visualizer = nullptr;
TOptions* Options = nullptr;
