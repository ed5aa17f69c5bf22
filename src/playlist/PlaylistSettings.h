#pragma once
// Section "Playlist" of config.ini: the playlist window's size and place, its checks, the
// current entry, the display format, the search panel and the counter mode.

#include "IniFile.h"

struct TPlaylistSettings {
    int Width = 400;
    int Height = 170;
    int Top = 0;
    int Left = 0;
    bool AddSubFolder = true;
    bool Repeat = false;
    bool Random = false;
    bool Reverse = false;
    bool Counter = true;
    int CurrentSong = 0;
    int Format = 2; // 0 full path, 1 file name, 2 artist and title
    bool ShowSearchEngine = false;
    int TotalTimeSongs = 0; // 0 position, 1 total time

    // Top and left default from the width and height just read and the screen's size.
    void Load(const TIniFile& ini, int screenWidth, int screenHeight);
    void Save(TIniFile& ini) const;
};
