#pragma once
// The long-lived windows, created once at start-up in this order and reachable from
// everywhere. They call each other's public operations directly.

class TDebug;
class TDataModule1;
class TMain;
class TMiniMain;
class TPlaylist;
class TMediaLibrary;
class TEq;
class TVisualizer;
class TOptions;

extern TDebug* Debug;
extern TDataModule1* DataModule1;
extern TMain* Main;
extern TMiniMain* MiniMain;
extern TPlaylist* Playlist;
extern TMediaLibrary* MediaLibrary;
extern TEq* Eq;
extern TVisualizer* Visualizer;
extern TOptions* Options;
