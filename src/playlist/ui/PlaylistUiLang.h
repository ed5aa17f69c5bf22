#pragma once
// Language constants of the playlist window: buttons, menus and the adding box.
#include "Lang.h"

ORV_LANG(SPlaylistAddBtn, "Add");
ORV_LANG(SPlaylistRemBtn, "Rem");
ORV_LANG(SPlaylistSelBtn, "Sel");
ORV_LANG(SPlaylistListBtn, "List");
ORV_LANG(SPlaylistMiscBtn, "Misc");

ORV_LANG(SAddUrl, "Add Url");
ORV_LANG(SAddFile, "Add File");
ORV_LANG(SAddDir, "Add Dir");
ORV_LANG(SAddSubdirectories, "Add Subdirectories");
ORV_LANG(SRemoveSelected, "Remove Selected");
ORV_LANG(SRemoveAll, "Remove All");
ORV_LANG(SRemoveBadFiles, "Remove Bad Files");
ORV_LANG(SSelectAll, "Select All");
ORV_LANG(SSelectNone, "Select None");
ORV_LANG(SInvertSelection, "Invert Selection");
ORV_LANG(SNewPlaylist, "New Playlist");
ORV_LANG(SOpenPlaylist, "Open Playlist");
ORV_LANG(SSavePlaylist, "Save Playlist");
ORV_LANG(SShuffleList, "Shuffle List");
ORV_LANG(SReverseList, "Reverse List");
ORV_LANG(SSortBy, "Sort");
ORV_LANG(SReadingTags, "Reading tags...");
ORV_LANG(SAllPlaylists, "All Playlists");
ORV_LANG(SSortByArtist, "Sort By Artist");
ORV_LANG(SSortByTitle, "Sort By Title");
ORV_LANG(SSortByAlbum, "Sort By Album");
ORV_LANG(SSortByGenre, "Sort By Genre");
ORV_LANG(SSortByPath, "Sort By Path");
ORV_LANG(SSortByFileName, "Sort By File Name");
ORV_LANG(SSortByExtension, "Sort By Extension");
ORV_LANG(SSortByLength, "Sort By Length");
ORV_LANG(SSortBySize, "Sort By Size");
ORV_LANG(SSortByDate, "Sort By Date");
ORV_LANG(SAddSelectedToMediaLibrary, "Add Selected to Media Library");
ORV_LANG(SAddAllToMediaLibrary, "Add All to Media Library");
ORV_LANG(SRepeatPlay, "Repeat Play");
ORV_LANG(SRandomPlay, "Random Play");
ORV_LANG(SReversedPlay, "Reversed Play");
ORV_LANG(SShowHideCounter, "Show/Hide Counter");
ORV_LANG(SShowFullPaths, "Show Full Paths");
ORV_LANG(SShowFilenames, "Show Filenames");
ORV_LANG(SShowArtistTitle, "Show Artist + Title");
ORV_LANG(SSearchPlaylist, "Search Playlist");
ORV_LANG(SFileIDTags, "File IDTags");
ORV_LANG(SScreenMagnifier, "Screen Magnifier");
ORV_LANG(SMagnifierUnavailable, "The screen cannot be read on this display.");
ORV_LANG(SCopyFile, "Copy File");
ORV_LANG(SGotoFolder, "Go to Folder");
ORV_LANG(SEraseSelected, "Erase Selected");
ORV_LANG(SEraseAll, "Erase  All");
ORV_LANG(SStopAdding, "&Stop");
ORV_LANG(SOpenAudioFiles, "Open audio files");
ORV_LANG(SChooseMusicFolder, "Choose a folder with music.");
